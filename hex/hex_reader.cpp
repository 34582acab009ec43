#include "hex/hex_reader.h"

#include <cstdint>

#include "hex/hex_profile.h"

namespace {

// One line, up to and including its newline, of which the first HEX_LINE_CHARS characters are
// kept: every field of the longest record. Counted here rather than with strlen, so a NUL
// byte in the file is a character like any other (and so not a hex digit). The rest of a
// longer line is read to its end, so that it never comes in as a line of its own; such a
// line counts as HEX_LINE_CHARS + 1 characters, and `*bad_tail` tells whether its rest holds
// a character other than a hex digit before its last one.
int read_line(FILE *fp, char *line, bool *bad_tail) {
  int len = 0;
  int c = EOF;
  while (len < HEX_LINE_CHARS) {
    c = getc_unlocked(fp);
    if (c == EOF) break;
    line[len++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[len] = '\0';
  *bad_tail = false;
  if (len < HEX_LINE_CHARS || c == '\n') return len;
  bool last_bad = false;
  int rest = 0;
  while ((c = getc_unlocked(fp)) != EOF) {
    rest = 1;
    if (last_bad) *bad_tail = true;
    last_bad = hexconv(c) < 0;
    if (c == '\n') break;
  }
  return len + rest;
}

// The byte whose two digits stand at `pos`. Digits the line scan did not cover (the last
// character of a line without a newline) are checked here.
enum file_result read_byte(const char *line, int pos, int *value) {
  int high = hexconv(line[pos]);
  int low = hexconv(line[pos + 1]);
  if (high < 0 || low < 0) return NON_HEX_CHARACTER;
  *value = high * 16 + low;
  return FILE_OK;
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

// `end` is the first position that holds no field character: the newline, or the length of
// a line without one.
enum file_result read_data_record(struct device_image *image, const char *line, int end, int length, uint16_t addr_base,
                     uint16_t sar, uint16_t lba, int cksum) {
  // A checksum whose last digit would be the newline is a record one digit short.
  if (end < 2 * length + 11) return DATA_RECORD_LENGTH;
  for (int k = 0; k < length; k++) {
    uint32_t byte_address = byte_address_of(lba, sar, addr_base, k);
    uint32_t w = byte_address / 2u;
    if (!word_in_image(w)) return ADDRESS_OUT_OF_RANGE;
    int byte = 0;
    enum file_result result = read_byte(line, 9 + 2 * k, &byte);
    if (result != FILE_OK) return result;
    store_byte(image, byte_address, w, byte);
    if (w < USER_WORDS && byte != 0xFF && static_cast<int>(w) >= image->last_address)
      image->last_address = static_cast<int16_t>(w);
    cksum += byte;
  }
  int checksum = 0;
  enum file_result result = read_byte(line, 9 + 2 * length, &checksum);
  if (result != FILE_OK) return result;
  cksum += checksum;
  return (cksum & 0xFF) != 0 ? DATA_CHECKSUM : FILE_OK;
}

// Types 02 and 04: the base at positions 9-12, the checksum at 13-14.
enum file_result read_base_record(const char *line, int end, int cksum, uint16_t *base) {
  if (end < 15) return LINE_TOO_SHORT;
  int high = 0, low = 0, checksum = 0;
  enum file_result result = read_byte(line, 9, &high);
  if (result == FILE_OK) result = read_byte(line, 11, &low);
  if (result == FILE_OK) result = read_byte(line, 13, &checksum);
  if (result != FILE_OK) return result;
  *base = static_cast<uint16_t>(high << 8 | low);
  cksum += high + low + checksum;
  return (cksum & 0xFF) != 0 ? DATA_CHECKSUM : FILE_OK;
}

// Types 03 and 05 say where a processor would start, which is no device word, so they are
// passed over; but only whole: a count other than the four bytes of the type, or a bad
// checksum, marks a damaged line (a data record whose type was hit, say) as in a data record.
enum file_result check_start_record(const char *line, int end, int length, int cksum) {
  if (length != HEX_START_ADDRESS_BYTES || end < 2 * length + 11) return DATA_RECORD_LENGTH;
  for (int k = 0; k <= length; k++) {
    int byte = 0;
    enum file_result result = read_byte(line, 9 + 2 * k, &byte);
    if (result != FILE_OK) return result;
    cksum += byte;
  }
  return (cksum & 0xFF) != 0 ? DATA_CHECKSUM : FILE_OK;
}

}  // namespace

enum file_result load_file(FILE *fp, struct device_image *image) {
  char line[HEX_LINE_BUFFER];
  uint16_t sar = 0;
  uint16_t lba = 0;
  image->last_address = 0;

  for (;;) {
    bool bad_tail = false;
    int len = read_line(fp, line, &bad_tail);
    if (len == 0 || ferror(fp)) return FILE_READ_ERROR;
    if (len < HEX_MIN_LINE) return LINE_TOO_SHORT;
    if (line[0] != ':') return NO_START_CODE;
    for (int i = 1; i <= len - 2; i++)
      if (hexconv(line[i]) < 0) return NON_HEX_CHARACTER;
    if (bad_tail) return NON_HEX_CHARACTER;
    int end = line[len - 1] == '\n' ? len - 1 : len;

    // Positions 1 to 10 lie within the scan of every line of 12 characters or more.
    int length = 0, addr_high = 0, addr_low = 0, type = 0;
    read_byte(line, 1, &length);
    read_byte(line, 3, &addr_high);
    read_byte(line, 5, &addr_low);
    read_byte(line, 7, &type);
    uint16_t addr_base = static_cast<uint16_t>(addr_high << 8 | addr_low);
    int cksum = length + addr_high + addr_low + type;

    enum file_result result = FILE_OK;
    switch (type) {
      case HEX_TYPE_DATA:
        result = read_data_record(image, line, end, length, addr_base, sar, lba, cksum);
        break;
      case HEX_TYPE_EOF: {
        if (len != HEX_MIN_LINE) return EOF_RECORD_LENGTH;
        int checksum = 0;
        read_byte(line, 9, &checksum);
        return ((cksum + checksum) & 0xFF) != 0 ? EOF_CHECKSUM : FILE_OK;
      }
      case HEX_TYPE_SEGMENT:
        result = read_base_record(line, end, cksum, &sar);
        break;
      case HEX_TYPE_LINEAR:
        result = read_base_record(line, end, cksum, &lba);
        break;
      case HEX_TYPE_START_SEGMENT:
      case HEX_TYPE_START_LINEAR:
        result = check_start_record(line, end, length, cksum);
        break;
      default:
        return UNKNOWN_RECORD;
    }
    if (result != FILE_OK) return result;
    // Set only when the line just handled ran into the end of the file: no end-of-file
    // record can follow it.
    if (feof(fp) || ferror(fp)) return FILE_READ_ERROR;
  }
}
