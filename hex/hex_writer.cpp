/*
 * Turns a run of device words into hex lines and writes them one at a time, stopping at the first
 * failed write. The upper address goes first, because a data record carries only the low 16 bits
 * of its byte address. Each block is scanned for its first and last word to write, and one record
 * covers that span.
 */
#include "hex/hex_writer.h"

#include "hex/device_image.h"
#include "hex/hex_profile.h"
#include "hex/hex_record.h"

#define BLOCK_WORDS 8

static bool put_line(FILE *fp, const char *line) { return fputs(line, fp) != EOF; }

enum file_result write_file(FILE *fp, const uint16_t *data, uint16_t offset, uint16_t size, bool include_blanks) {
  char line[HEX_LINE_BUFFER];

  unsigned upper = static_cast<unsigned>(offset >> 15);
  struct hex_record record = {.type = HEX_TYPE_LINEAR, .offset = 0, .length = 2, .data = {}};
  record.data[0] = static_cast<uint8_t>(upper >> 8);
  record.data[1] = static_cast<uint8_t>(upper & 0xFF);
  format_hex_record(&record, line);
  if (!put_line(fp, line)) return FILE_WRITE_ERROR;

  for (unsigned b = 0; b < size; b += BLOCK_WORDS) {
    int not_ff = 0;
    unsigned low = BLOCK_WORDS;
    unsigned high = 0;
    for (unsigned i = 0; i < BLOCK_WORDS && b + i < size; i++) {
      if (!include_blanks && data[b + i] == ERASED) continue;
      not_ff = 1;
      if (i < low) low = i;
      // Erased words inside the span are written as well: with only words 3 and 5 set, the record
      // holds words 3 to 5, six bytes.
      if (i > high) high = i;
    }
    // A record starting one word in saves nothing; it starts at the block instead.
    if (low < 2) low = 0;
    if (not_ff == 0) continue;

    // Byte addresses are twice the word address: word 0xFE00 is byte 0x1FC00, so the upper part is
    // 1 and this is 0xFC00.
    unsigned record_address = (2 * (b + low) + 2u * offset) & 0xFFFF;
    record = {.type = HEX_TYPE_DATA,
              .offset = static_cast<uint16_t>(record_address),
              .length = static_cast<int>(2 * (high - low + 1)),
              .data = {}};
    int k = 0;
    for (unsigned i = low; i <= high; i++) {
      uint16_t word = data[b + i];
      record.data[k++] = static_cast<uint8_t>(word & 0xFF);
      record.data[k++] = static_cast<uint8_t>(word >> 8);
    }
    format_hex_record(&record, line);
    if (!put_line(fp, line)) return FILE_WRITE_ERROR;
  }
  return FILE_OK;
}
