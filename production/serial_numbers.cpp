#include "production/serial_numbers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hex/hex_record.h"
#include "platform/in_place_file.h"

namespace {

const char FREE_MARK = ':';
const char USED_MARK = ';';

// A record's line: the longest record and a CR.
const size_t LINE_ROOM = HEX_LINE_CHARS + 2;

struct line_reader {
  int fd;
  char buffer[8192];
  size_t start = 0, end = 0;
  off_t buffer_offset = 0;  // of buffer[0] in the file
  bool at_end = false;
};

enum line_read { LINE_READ, LINES_ENDED, LINE_TOO_LONG, LINE_READ_FAILED };

// The next line without its line end (LF or CR LF), and where it starts in the file.
enum line_read next_line(line_reader &r, char *line, size_t *size, off_t *offset) {
  for (;;) {
    char *newline = static_cast<char *>(memchr(r.buffer + r.start, '\n', r.end - r.start));
    if (newline != nullptr || (r.at_end && r.end > r.start)) {
      size_t length = (newline != nullptr ? static_cast<size_t>(newline - r.buffer) : r.end) - r.start;
      if (length > LINE_ROOM) return LINE_TOO_LONG;
      memcpy(line, r.buffer + r.start, length);
      if (length > 0 && line[length - 1] == '\r') length--;
      *size = length;
      *offset = r.buffer_offset + static_cast<off_t>(r.start);
      r.start = newline != nullptr ? static_cast<size_t>(newline - r.buffer) + 1 : r.end;
      return LINE_READ;
    }
    if (r.at_end) return LINES_ENDED;
    if (r.end - r.start > LINE_ROOM) return LINE_TOO_LONG;
    memmove(r.buffer, r.buffer + r.start, r.end - r.start);
    r.buffer_offset += static_cast<off_t>(r.start);
    r.end -= r.start;
    r.start = 0;
    ssize_t got;
    do got = read(r.fd, r.buffer + r.end, sizeof r.buffer - r.end);
    while (got < 0 && errno == EINTR);
    if (got < 0) return LINE_READ_FAILED;
    if (got == 0) r.at_end = true;
    r.end += static_cast<size_t>(got);
  }
}

bool refused_line(char *why, size_t why_size, const char *path, int line, const char *what) {
  snprintf(why, why_size, "%s, line %d: %s", path, line, what);
  return false;
}

// Checks one line and follows the extended linear address; sets *data for a data record,
// *ended for the end-of-file record.
bool check_line(const char *text, size_t size, const char *path, int number, uint32_t *upper, bool *data, bool *ended,
                struct hex_record *record, char *why, size_t why_size) {
  char line[LINE_ROOM];
  memcpy(line, text, size);
  bool used = size > 0 && line[0] == USED_MARK;
  if (used) line[0] = FREE_MARK;
  enum hex_record_fault fault = parse_hex_record(line, size, record);
  if (fault != HEX_RECORD_OK) return refused_line(why, why_size, path, number, hex_record_fault_text(fault));
  *data = record->type == HEX_TYPE_DATA;
  *ended = record->type == HEX_TYPE_EOF;
  if (used && !*data) return refused_line(why, why_size, path, number, "only a data record can be marked used");
  if (record->type == HEX_TYPE_LINEAR) {
    if (record->length != 2) return refused_line(why, why_size, path, number, "an address record of the wrong length");
    *upper = static_cast<uint32_t>(record->data[0] << 8 | record->data[1]) << 16;
    return true;
  }
  if (*ended) return record->length == 0 || refused_line(why, why_size, path, number, "an end record with data");
  if (!*data)
    return refused_line(why, why_size, path, number,
                        "a record other than data, extended linear address or end of file");
  if (record->length == 0 || record->length % 2 != 0 || record->offset % 2 != 0)
    return refused_line(why, why_size, path, number, "not whole words: an odd byte count or address, or no data");
  return true;
}

void take_record(struct serial_number *serial, const struct hex_record *record, uint32_t byte_address, off_t offset,
                 int number) {
  serial->state = SERIAL_TAKEN;
  serial->mark_offset = offset;
  serial->line = number;
  serial->address = byte_address / 2;
  serial->word_count = record->length / 2;
  for (int k = 0; k < serial->word_count; k++)
    serial->words[k] = static_cast<uint16_t>(record->data[2 * k] | record->data[2 * k + 1] << 8);
}

// Whether the record at `offset` is this run's now: not held by another run, and still not
// marked (another may have marked it after it was read and before its lock went).
int try_to_hold(struct serial_number *serial, off_t offset) {
  int locked = lock_byte(serial->fd, offset);
  if (locked != 0) return locked;
  int mark = byte_at(serial->fd, offset);
  if (mark == FREE_MARK) return 0;
  unlock_byte(serial->fd, offset);
  return mark < 0 ? errno : ESTALE;
}

void let_go(struct serial_number *serial) {
  if (serial->state == SERIAL_TAKEN) unlock_byte(serial->fd, serial->mark_offset);
  serial->state = SERIAL_NOT_TAKEN;
}

}  // namespace

enum serial_take_result take_serial_number(const char *path, struct serial_number *serial, char *why,
                                           size_t why_size) {
  *serial = {};
  serial->state = SERIAL_NOT_TAKEN;
  serial->path = path;
  serial->fd = open_in_place(path, IN_PLACE_UPDATE, why, why_size);
  if (serial->fd < 0) {
    // A bare reason ("No such file or directory") is given the file it is about.
    if (strncmp(why, path, strlen(path)) != 0) {
      char reason[256];
      snprintf(reason, sizeof reason, "%s", why);
      snprintf(why, why_size, "%s: %s", path, reason);
    }
    return SERIAL_FILE_REFUSED;
  }
  line_reader reader;
  reader.fd = serial->fd;
  char line[LINE_ROOM];
  size_t size = 0;
  off_t offset = 0;
  uint32_t upper = 0;
  bool ended = false;
  int number = 0;
  struct hex_record record {};
  for (;;) {
    enum line_read got = next_line(reader, line, &size, &offset);
    if (got == LINES_ENDED) break;
    number++;
    bool data = false, ok = true;
    if (got == LINE_READ_FAILED) {
      snprintf(why, why_size, "%s: %s", path, strerror(errno));
      ok = false;
    } else if (got == LINE_TOO_LONG) {
      ok = refused_line(why, why_size, path, number, "longer than any record");
    } else if (ended) {
      ok = refused_line(why, why_size, path, number, "after the end-of-file record");
    } else {
      ok = check_line(line, size, path, number, &upper, &data, &ended, &record, why, why_size);
    }
    if (!ok) {
      let_go(serial);
      return SERIAL_FILE_REFUSED;
    }
    if (!data) continue;
    if (line[0] == USED_MARK) {
      serial->used++;
      continue;
    }
    if (serial->state == SERIAL_TAKEN) continue;
    int held = try_to_hold(serial, offset);
    if (held == 0) take_record(serial, &record, upper + record.offset, offset, number);
    else if (held == EAGAIN) serial->busy++;
    else if (held == ESTALE) serial->used++;
    else {
      snprintf(why, why_size, "%s, line %d: cannot lock the record: %s", path, number, strerror(held));
      let_go(serial);
      return SERIAL_FILE_REFUSED;
    }
  }
  if (serial->state == SERIAL_TAKEN) return SERIAL_READY;
  snprintf(why, why_size, "no unused serial number left in %s: %d used, %d held by runs still going", path,
           serial->used, serial->busy);
  return SERIAL_NONE_LEFT;
}

bool serial_number_fits(const struct serial_number *serial, const struct device_image *image, int program_words,
                        char *why, size_t why_size) {
  uint32_t first = serial->address, last = serial->address + static_cast<uint32_t>(serial->word_count) - 1;
  if (last >= static_cast<uint32_t>(program_words)) {
    snprintf(why, why_size,
             "%s, line %d: words 0x%4.4x to 0x%4.4x lie outside the device's program memory (0x0000 to 0x%4.4x)",
             serial->path, serial->line, static_cast<unsigned>(first), static_cast<unsigned>(last),
             static_cast<unsigned>(program_words - 1));
    return false;
  }
  for (uint32_t address = first; address <= last; address++) {
    if (image->user_data[address] == ERASED) continue;
    snprintf(why, why_size, "%s, line %d: word 0x%4.4x is one the program file sets (0x%4.4x)", serial->path,
             serial->line, static_cast<unsigned>(address), static_cast<unsigned>(image->user_data[address]));
    return false;
  }
  return true;
}

void put_serial_number(const struct serial_number *serial, struct device_image *image) {
  for (int k = 0; k < serial->word_count; k++) image->user_data[serial->address + static_cast<uint32_t>(k)] = serial->words[k];
  int last = static_cast<int>(serial->address) + serial->word_count - 1;
  if (last > image->last_address) image->last_address = static_cast<int16_t>(last);
}

int mark_serial_number_used(struct serial_number *serial) {
  if (serial->state != SERIAL_TAKEN) return 0;
  int error = replace_byte(serial->fd, serial->mark_offset, FREE_MARK, USED_MARK);
  unlock_byte(serial->fd, serial->mark_offset);
  serial->state = error == 0 ? SERIAL_MARKED_USED : SERIAL_NOT_MARKED;
  return error;
}

void end_serial_number_unused(struct serial_number *serial, bool spend) {
  if (serial->state != SERIAL_TAKEN) return;
  // Spent: even a mark that could not be written leaves the record as the part that got it.
  if (spend) (void)replace_byte(serial->fd, serial->mark_offset, FREE_MARK, USED_MARK);
  unlock_byte(serial->fd, serial->mark_offset);
  serial->state = spend ? SERIAL_SPENT : SERIAL_LEFT;
}

bool serial_number_value(const struct serial_number *serial, uint64_t *value) {
  bool retlw = true;
  for (int k = 0; k < serial->word_count; k++) retlw = retlw && (serial->words[k] & SERIAL_RETLW_MASK) == SERIAL_RETLW;
  int bits = retlw ? 8 : 16;
  uint64_t number = 0;
  for (int k = 0; k < serial->word_count; k++) {
    uint64_t part = retlw ? serial->words[k] & 0xFFu : serial->words[k];
    if (part == 0) continue;
    if (k * bits >= 64) return false;
    number |= part << (k * bits);
  }
  *value = number;
  return true;
}
