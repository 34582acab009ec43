// One Intel HEX record on its own: read from a line, or made into one. For files that are
// records one by one rather than one device image, such as the serial-number files whose
// records are marked used a line at a time.
#ifndef HEX_HEX_RECORD_H
#define HEX_HEX_RECORD_H

#include <cstddef>
#include <cstdint>

#include "hex/hex_profile.h"

struct hex_record {
  int type;         // HEX_TYPE_DATA, HEX_TYPE_LINEAR, ...
  uint16_t offset;  // the load offset
  int length;       // data bytes
  uint8_t data[HEX_MAX_DATA_BYTES];
};

enum hex_record_fault {
  HEX_RECORD_OK = 0,
  HEX_RECORD_NO_COLON,     // the line does not start with ':'
  HEX_RECORD_NOT_HEX,      // a character other than a hex digit after it
  HEX_RECORD_LENGTH,       // shorter or longer than its count says
  HEX_RECORD_CHECKSUM,     // its bytes do not sum to 0
};

// Reads the `size` characters of `line` (its line end left out): ':', count, offset, type,
// data and checksum, digits of either case. A record's meaning (its type, its address) is
// the caller's to check.
enum hex_record_fault parse_hex_record(const char *line, size_t size, struct hex_record *record);

// "a bad checksum", ... for a line that says which line of which file.
const char *hex_record_fault_text(enum hex_record_fault fault);

// The record as a line with upper-case digits and "\n", in `line` (HEX_LINE_BUFFER bytes).
// Its length.
size_t format_hex_record(const struct hex_record *record, char *line);

#endif
