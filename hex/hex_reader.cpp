#include "hex/hex_reader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "hex/hex_profile.h"

namespace {

// What a line looks like beyond the characters the reader keeps.
struct line_tail {
  long chars;        // the whole line's characters, its newline included
  bool newline;      // whether it ends in one, rather than with the file
  long bad_column;   // from 1: the first character of the rest that is no hex digit, before
                     // the line's last character; 0 when there is none
  int bad_character;
};

// One line, up to and including its newline, of which the first HEX_LINE_CHARS characters are
// kept: every field of the longest record. Counted here rather than with strlen, so a NUL
// byte in the file is a character like any other (and so not a hex digit). The rest of a
// longer line is read to its end, so that it never comes in as a line of its own; such a
// line counts as HEX_LINE_CHARS + 1 characters, and `tail` tells what its rest holds.
int read_line(FILE *fp, char *line, struct line_tail *tail) {
  int len = 0;
  int c = EOF;
  while (len < HEX_LINE_CHARS) {
    c = getc_unlocked(fp);
    if (c == EOF) break;
    line[len++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[len] = '\0';
  tail->chars = len;
  tail->newline = c == '\n';
  tail->bad_column = 0;
  tail->bad_character = 0;
  if (len < HEX_LINE_CHARS || c == '\n') return len;
  // The first character that is no digit is the fault unless it is the line's last (its
  // newline, or the file's last character), which the scan leaves out.
  long first_bad = 0;
  while ((c = getc_unlocked(fp)) != EOF) {
    tail->chars++;
    if (first_bad == 0 && hexconv(c) < 0) {
      first_bad = tail->chars;
      tail->bad_character = c;
    }
    if (c == '\n') break;
  }
  tail->newline = c == '\n';
  if (first_bad != 0 && first_bad != tail->chars) tail->bad_column = first_bad;
  return tail->chars > len ? len + 1 : len;
}

// Says what was found where the read stops, and hands the fault on.
__attribute__((format(printf, 3, 4))) enum file_result found(struct hex_fault_place *place, enum file_result fault,
                                                              const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(place->found, sizeof place->found, format, args);
  va_end(args);
  return fault;
}

// A character as a person can tell it: 'G', or its code where it would not show.
struct character_text {
  char text[16];
};
struct character_text shown(int c) {
  struct character_text out;
  if (c >= ' ' && c < 0x7F)
    snprintf(out.text, sizeof out.text, "'%c'", c);
  else
    snprintf(out.text, sizeof out.text, "byte 0x%2.2X", static_cast<unsigned>(c) & 0xFFu);
  return out;
}

enum file_result not_a_digit(struct hex_fault_place *place, int c, long column) {
  return found(place, NON_HEX_CHARACTER, "%s in column %ld", shown(c).text, column);
}

// The byte whose two digits stand at `pos`. Digits the line scan did not cover (the last
// character of a line without a newline) are checked here.
enum file_result read_byte(const char *line, int pos, int *value, struct hex_fault_place *place) {
  int high = hexconv(line[pos]);
  int low = hexconv(line[pos + 1]);
  if (high < 0) return not_a_digit(place, static_cast<unsigned char>(line[pos]), pos + 1);
  if (low < 0) return not_a_digit(place, static_cast<unsigned char>(line[pos + 1]), pos + 2);
  *value = high * 16 + low;
  return FILE_OK;
}

// FILE_OK when a record's bytes, its checksum included, add up to 0 modulo 0x100; else
// `fault`, said with the checksum they would need. `sum` is that of the bytes before it.
enum file_result checked_sum(struct hex_fault_place *place, enum file_result fault, int sum, int checksum) {
  if (((sum + checksum) & 0xFF) == 0) return FILE_OK;
  return found(place, fault, "checksum 0x%2.2X, the record's bytes call for 0x%2.2X", static_cast<unsigned>(checksum),
               static_cast<unsigned>(-sum & 0xFF));
}

void store_byte(struct device_image *image, uint32_t byte_address, uint32_t word_address, int byte) {
  uint16_t *bytes_ptr = word_address < USER_WORDS ? &image->user_data[word_address]
                                                  : &image->config_data[word_address - CONFIG_BASE_ADDRESS];
  // Even byte addresses hold a word's low byte, odd ones its high byte.
  if (byte_address & 1u)
    *bytes_ptr = static_cast<uint16_t>((*bytes_ptr & 0x00FFu) | (static_cast<unsigned>(byte) << 8));
  else
    *bytes_ptr = static_cast<uint16_t>((*bytes_ptr & 0xFF00u) | static_cast<unsigned>(byte));
}

bool word_in_image(uint32_t word_address) {
  return word_address < USER_WORDS ||
         (word_address >= CONFIG_BASE_ADDRESS && word_address < CONFIG_BASE_ADDRESS + CONFIG_WORDS);
}

// A linear base wins over a segment base; a base of 0 counts as none.
uint32_t byte_address_of(uint16_t lba, uint16_t sar, uint16_t addr_base, int k) {
  uint32_t offset = static_cast<uint32_t>(addr_base) + static_cast<uint32_t>(k);
  if (lba != 0) return (static_cast<uint32_t>(lba) << 16) + offset;
  if (sar != 0) return (static_cast<uint32_t>(sar) << 4) + (offset & 0xFFFFu);
  return offset & 0xFFFFu;
}

enum file_result outside_the_image(struct hex_fault_place *place, uint32_t byte_address) {
  return found(place, ADDRESS_OUT_OF_RANGE,
               "byte address 0x%5.5lX lies outside program memory (0x00000-0x%5.5X) and the configuration "
               "words (0x%5.5X-0x%5.5X)",
               static_cast<unsigned long>(byte_address), 2u * USER_WORDS - 1, 2u * CONFIG_BASE_ADDRESS,
               2u * (CONFIG_BASE_ADDRESS + CONFIG_WORDS) - 1);
}

// `end` is the first position that holds no field character: the newline, or the length of
// a line without one.
enum file_result read_data_record(struct device_image *image, const char *line, int end, int length, uint16_t addr_base,
                                  uint16_t sar, uint16_t lba, int cksum, struct hex_fault_place *place) {
  // A checksum whose last digit would be the newline is a record one digit short.
  if (end < 2 * length + 11)
    return found(place, DATA_RECORD_LENGTH, "count 0x%2.2X (%d bytes) needs %d characters, the line has %d",
                 static_cast<unsigned>(length), length, 2 * length + 11, end);
  for (int k = 0; k < length; k++) {
    uint32_t byte_address = byte_address_of(lba, sar, addr_base, k);
    uint32_t w = byte_address / 2u;
    if (!word_in_image(w)) return outside_the_image(place, byte_address);
    int byte = 0;
    enum file_result result = read_byte(line, 9 + 2 * k, &byte, place);
    if (result != FILE_OK) return result;
    store_byte(image, byte_address, w, byte);
    if (w < USER_WORDS && byte != 0xFF && static_cast<int>(w) >= image->last_address)
      image->last_address = static_cast<int16_t>(w);
    cksum += byte;
  }
  int checksum = 0;
  enum file_result result = read_byte(line, 9 + 2 * length, &checksum, place);
  if (result != FILE_OK) return result;
  return checked_sum(place, DATA_CHECKSUM, cksum, checksum);
}

// Types 02 and 04: the base at positions 9-12, the checksum at 13-14.
enum file_result read_base_record(const char *line, int end, int type, int cksum, uint16_t *base,
                                  struct hex_fault_place *place) {
  if (end < 15)
    return found(place, LINE_TOO_SHORT, "record type 0x%2.2X of %d characters: its base and checksum need 15",
                 static_cast<unsigned>(type), end);
  int high = 0, low = 0, checksum = 0;
  enum file_result result = read_byte(line, 9, &high, place);
  if (result == FILE_OK) result = read_byte(line, 11, &low, place);
  if (result == FILE_OK) result = read_byte(line, 13, &checksum, place);
  if (result != FILE_OK) return result;
  *base = static_cast<uint16_t>(high << 8 | low);
  return checked_sum(place, DATA_CHECKSUM, cksum + high + low, checksum);
}

// Types 03 and 05 say where a processor would start, which is no device word, so they are
// passed over; but only whole: a count other than the four bytes of the type, or a bad
// checksum, marks a damaged line (a data record whose type was hit, say) as in a data record.
enum file_result check_start_record(const char *line, int end, int type, int length, int cksum,
                                    struct hex_fault_place *place) {
  if (length != HEX_START_ADDRESS_BYTES)
    return found(place, DATA_RECORD_LENGTH, "start address record (type 0x%2.2X) of count 0x%2.2X: it holds 4 bytes",
                 static_cast<unsigned>(type), static_cast<unsigned>(length));
  if (end < 2 * length + 11)
    return found(place, DATA_RECORD_LENGTH, "start address record (type 0x%2.2X) needs %d characters, the line has %d",
                 static_cast<unsigned>(type), 2 * length + 11, end);
  for (int k = 0; k < length; k++) {
    int byte = 0;
    enum file_result result = read_byte(line, 9 + 2 * k, &byte, place);
    if (result != FILE_OK) return result;
    cksum += byte;
  }
  int checksum = 0;
  enum file_result result = read_byte(line, 9 + 2 * length, &checksum, place);
  if (result != FILE_OK) return result;
  return checked_sum(place, DATA_CHECKSUM, cksum, checksum);
}

// The line ran out before any record could: `end` characters, its newline after them if
// `newline`.
enum file_result too_short(struct hex_fault_place *place, int end, bool newline) {
  if (newline && end == 0) return found(place, LINE_TOO_SHORT, "an empty line");
  if (newline)
    return found(place, LINE_TOO_SHORT, "a line of %d characters, shorter than any record (11)", end);
  return found(place, LINE_TOO_SHORT,
               "%d characters and no newline at the end of the file: a record takes 11 and its newline", end);
}

// No line where one was due: the file ended, or could not be read.
enum file_result no_more_lines(FILE *fp, struct hex_fault_place *place) {
  if (ferror(fp)) return found(place, FILE_READ_ERROR, "the read failed: %s", strerror(errno));
  if (place->line == 1) return found(place, FILE_READ_ERROR, "the file is empty");
  return found(place, FILE_READ_ERROR, "the file ends without an end-of-file record");
}

}  // namespace

enum file_result load_file(FILE *fp, struct device_image *image, struct hex_fault_place *place) {
  struct hex_fault_place unused;
  if (place == nullptr) place = &unused;
  char line[HEX_LINE_BUFFER];
  uint16_t sar = 0;
  uint16_t lba = 0;
  image->last_address = 0;

  for (place->line = 1;; place->line++) {
    struct line_tail tail;
    int len = read_line(fp, line, &tail);
    if (len == 0 || ferror(fp)) return no_more_lines(fp, place);
    int end = line[len - 1] == '\n' ? len - 1 : len;
    if (len < HEX_MIN_LINE) return too_short(place, end, tail.newline);
    if (line[0] != ':')
      return found(place, NO_START_CODE, "the line starts with %s, not ':'",
                   shown(static_cast<unsigned char>(line[0])).text);
    for (int i = 1; i <= len - 2; i++)
      if (hexconv(line[i]) < 0) return not_a_digit(place, static_cast<unsigned char>(line[i]), i + 1);
    if (tail.bad_column != 0) return not_a_digit(place, tail.bad_character, tail.bad_column);

    // Positions 1 to 10 lie within the scan of every line of 12 characters or more.
    int length = 0, addr_high = 0, addr_low = 0, type = 0;
    read_byte(line, 1, &length, place);
    read_byte(line, 3, &addr_high, place);
    read_byte(line, 5, &addr_low, place);
    read_byte(line, 7, &type, place);
    uint16_t addr_base = static_cast<uint16_t>(addr_high << 8 | addr_low);
    int cksum = length + addr_high + addr_low + type;

    enum file_result result = FILE_OK;
    switch (type) {
      case HEX_TYPE_DATA:
        result = read_data_record(image, line, end, length, addr_base, sar, lba, cksum, place);
        break;
      case HEX_TYPE_EOF: {
        if (len != HEX_MIN_LINE)
          return found(place, EOF_RECORD_LENGTH, "an end-of-file record of %ld characters, not 11",
                       tail.chars - (tail.newline ? 1 : 0));
        int checksum = 0;
        read_byte(line, 9, &checksum, place);
        return checked_sum(place, EOF_CHECKSUM, cksum, checksum);
      }
      case HEX_TYPE_SEGMENT:
        result = read_base_record(line, end, type, cksum, &sar, place);
        break;
      case HEX_TYPE_LINEAR:
        result = read_base_record(line, end, type, cksum, &lba, place);
        break;
      case HEX_TYPE_START_SEGMENT:
      case HEX_TYPE_START_LINEAR:
        result = check_start_record(line, end, type, length, cksum, place);
        break;
      default:
        return found(place, UNKNOWN_RECORD, "record type 0x%2.2X", static_cast<unsigned>(type));
    }
    if (result != FILE_OK) return result;
    // Set only when the line just handled ran into the end of the file: no end-of-file
    // record can follow it.
    if (ferror(fp)) return no_more_lines(fp, place);
    if (feof(fp))
      return found(place, FILE_READ_ERROR, "the file ends in this line, with no newline and no end-of-file record");
  }
}
