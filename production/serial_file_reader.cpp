/*
 * Turns an Intel HEX file, line by line, into checked data records with word addresses, and a
 * record's words into a number. next_line cuts lines out of a buffer refilled with pread;
 * next_serial_record parses and checks them, keeping the upper address and the end-of-file flag in
 * the reader between calls. serial_reader_begin must run first, then records are asked for until
 * the end or a refusal comes back.
 */
#include "production/serial_file_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hex/hex_record.h"

namespace {

enum line_read { LINE_READ, LINES_ENDED, LINE_TOO_LONG, LINE_READ_FAILED };

// The longest record and a CR.
const size_t LINE_WITH_CR = SERIAL_LINE_ROOM;

// The next line without its line end (LF or CR LF), and where it starts in the file.
enum line_read next_line(struct serial_file_reader *r, char *line, size_t *size, off_t *offset) {
  for (;;) {
    char *newline = static_cast<char *>(memchr(r->buffer + r->start, '\n', r->end - r->start));
    // Once the file has ended, bytes left without a newline still count as a line, so a last line
    // with no line end is read too.
    if (newline != nullptr || (r->at_end && r->end > r->start)) {
      size_t length = (newline != nullptr ? static_cast<size_t>(newline - r->buffer) : r->end) - r->start;
      // Checked before the copy, since the caller's line has room for SERIAL_LINE_ROOM + 1 bytes.
      // The second check, once a CR is dropped, holds the text to what serial_record's text can
      // take.
      if (length > LINE_WITH_CR) return LINE_TOO_LONG;
      memcpy(line, r->buffer + r->start, length);
      if (length > 0 && line[length - 1] == '\r') length--;
      if (length > SERIAL_LINE_ROOM - 1) return LINE_TOO_LONG;
      *size = length;
      *offset = r->buffer_offset + static_cast<off_t>(r->start);
      r->start = newline != nullptr ? static_cast<size_t>(newline - r->buffer) + 1 : r->end;
      return LINE_READ;
    }
    if (r->at_end) return LINES_ENDED;
    // Stopping here also keeps an endless line from filling the buffer: pread would then be asked
    // for 0 bytes, and its 0 taken for the end of the file.
    if (r->end - r->start > LINE_WITH_CR) return LINE_TOO_LONG;
    // The partial line moves to the front and buffer_offset follows it. With start 8100 and end
    // 8192, 92 bytes stay, buffer_offset grows by 8100, and the next read begins right after those
    // 92.
    memmove(r->buffer, r->buffer + r->start, r->end - r->start);
    r->buffer_offset += static_cast<off_t>(r->start);
    r->end -= r->start;
    r->start = 0;
    ssize_t got;
    do got = pread(r->fd, r->buffer + r->end, sizeof r->buffer - r->end, r->buffer_offset + static_cast<off_t>(r->end));
    while (got < 0 && errno == EINTR);
    if (got < 0) return LINE_READ_FAILED;
    if (got == 0) r->at_end = true;
    r->end += static_cast<size_t>(got);
  }
}

enum serial_read refused_line(char *why, size_t why_size, const char *path, int line, const char *what) {
  snprintf(why, why_size, "%s, line %d: %s", path, line, what);
  return SERIAL_FILE_BAD;
}

}  // namespace

void serial_reader_begin(struct serial_file_reader *reader, int fd, const char *path) {
  reader->fd = fd;
  reader->path = path;
  reader->start = reader->end = 0;
  reader->buffer_offset = 0;
  reader->at_end = false;
  reader->upper = 0;
  reader->ended = false;
  reader->line = 0;
}

enum serial_read next_serial_record(struct serial_file_reader *r, struct serial_record *out, char *why,
                                    size_t why_size) {
  for (;;) {
    char line[SERIAL_LINE_ROOM + 1];
    size_t size = 0;
    off_t offset = 0;
    enum line_read got = next_line(r, line, &size, &offset);
    if (got == LINES_ENDED) return SERIAL_RECORDS_ENDED;
    int number = ++r->line;
    if (got == LINE_READ_FAILED) {
      snprintf(why, why_size, "%s: %s", r->path, strerror(errno));
      return SERIAL_FILE_BAD;
    }
    if (got == LINE_TOO_LONG) return refused_line(why, why_size, r->path, number, "longer than any record");
    if (r->ended) return refused_line(why, why_size, r->path, number, "after the end-of-file record");
    char mark = size > 0 ? line[0] : '\0';
    // Copied before the mark is changed below, so text keeps the line as the file has it. No
    // terminating zero is added: text_size gives the length.
    memcpy(out->text, line, size);
    out->text_size = size;
    // Read as the record it is, whatever its mark.
    if (mark == SERIAL_USED_MARK) line[0] = SERIAL_UNUSED_MARK;
    struct hex_record record {};
    enum hex_record_fault fault = parse_hex_record(line, size, &record);
    if (fault != HEX_RECORD_OK) return refused_line(why, why_size, r->path, number, hex_record_fault_text(fault));
    if (mark != SERIAL_UNUSED_MARK && record.type != HEX_TYPE_DATA)
      return refused_line(why, why_size, r->path, number, "only a data record can be marked used");
    if (record.type == HEX_TYPE_LINEAR) {
      if (record.length != 2) return refused_line(why, why_size, r->path, number, "an address record of the wrong length");
      // The upper half of the byte address, in force until the next such record. Data 00 01 gives
      // 0x10000, so a record at offset 0x0010 gets word address (0x10000 + 0x10) / 2 = 0x8008.
      r->upper = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 16;
      continue;
    }
    if (record.type == HEX_TYPE_EOF) {
      if (record.length != 0) return refused_line(why, why_size, r->path, number, "an end record with data");
      r->ended = true;
      continue;
    }
    if (record.type != HEX_TYPE_DATA)
      return refused_line(why, why_size, r->path, number,
                          "a record other than data, extended linear address or end of file");
    if (record.length == 0 || record.length % 2 != 0 || record.offset % 2 != 0)
      return refused_line(why, why_size, r->path, number, "not whole words: an odd byte count or address, or no data");
    out->mark = mark;
    out->offset = offset;
    out->line = number;
    out->address = (r->upper + record.offset) / 2;
    out->word_count = record.length / 2;
    for (int k = 0; k < out->word_count; k++)
      out->words[k] = static_cast<uint16_t>(record.data[2 * k] | record.data[2 * k + 1] << 8);
    return SERIAL_RECORD_READ;
  }
}

bool serial_words_value(const uint16_t *words, int count, uint64_t *value) {
  // A single word that is no retlw makes all of them count 16 bits: 0xB612, 0xB634 give 0x3412,
  // but 0xB612, 0x0001 give 0x1B612.
  bool retlw = true;
  for (int k = 0; k < count; k++) retlw = retlw && (words[k] & SERIAL_RETLW_MASK) == SERIAL_RETLW;
  int bits = retlw ? 8 : 16;
  uint64_t number = 0;
  for (int k = 0; k < count; k++) {
    uint64_t part = retlw ? words[k] & 0xFFu : words[k];
    // Zero parts add nothing, so zero padding past 64 bits is accepted. A nonzero part there
    // returns false before a shift that would be undefined, and *value stays untouched.
    if (part == 0) continue;
    if (k * bits >= 64) return false;
    number |= part << (k * bits);
  }
  *value = number;
  return true;
}
