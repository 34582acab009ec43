#include "hex/hex_writer.h"

#include "hex/device_image.h"
#include "hex/hex_profile.h"

#define BLOCK_WORDS 8

// Appends a byte as two upper-case digits and adds it to the record's checksum.
static char *put_byte(char *p, unsigned value, unsigned *sum) {
  *p++ = static_cast<char>(tohex((value >> 4) & 0x0F));
  *p++ = static_cast<char>(tohex(value & 0x0F));
  *sum += value & 0xFF;
  return p;
}

static char *put_checksum_and_end(char *p, unsigned sum) {
  unsigned ignored = 0;
  p = put_byte(p, (0x100 - (sum & 0xFF)) & 0xFF, &ignored);
  *p++ = '\n';
  *p = '\0';
  return p;
}

static bool put_line(FILE *fp, const char *line) { return fputs(line, fp) != EOF; }

enum file_result write_file(FILE *fp, const uint16_t *data, uint16_t offset, uint16_t size, bool include_blanks) {
  char line[HEX_LINE_BUFFER];
  unsigned sum = 0;

  unsigned upper = static_cast<unsigned>(offset >> 15);
  char *p = line;
  *p++ = ':';
  p = put_byte(p, 0x02, &sum);
  p = put_byte(p, 0x00, &sum);
  p = put_byte(p, 0x00, &sum);
  p = put_byte(p, HEX_TYPE_LINEAR, &sum);
  p = put_byte(p, upper >> 8, &sum);
  p = put_byte(p, upper & 0xFF, &sum);
  put_checksum_and_end(p, sum);
  if (!put_line(fp, line)) return FILE_WRITE_ERROR;

  for (unsigned b = 0; b < size; b += BLOCK_WORDS) {
    int not_ff = 0;
    unsigned low = BLOCK_WORDS;
    unsigned high = 0;
    for (unsigned i = 0; i < BLOCK_WORDS && b + i < size; i++) {
      if (!include_blanks && data[b + i] == ERASED) continue;
      not_ff = 1;
      if (i < low) low = i;
      if (i > high) high = i;
    }
    // A record starting one word in saves nothing; it starts at the block instead.
    if (low < 2) low = 0;
    if (not_ff == 0) continue;

    unsigned count = 2 * (high - low + 1);
    unsigned record_address = (2 * (b + low) + 2u * offset) & 0xFFFF;
    sum = 0;
    p = line;
    *p++ = ':';
    p = put_byte(p, count, &sum);
    p = put_byte(p, record_address >> 8, &sum);
    p = put_byte(p, record_address & 0xFF, &sum);
    p = put_byte(p, HEX_TYPE_DATA, &sum);
    for (unsigned i = low; i <= high; i++) {
      uint16_t word = data[b + i];
      p = put_byte(p, word & 0xFF, &sum);
      p = put_byte(p, word >> 8, &sum);
    }
    put_checksum_and_end(p, sum);
    if (!put_line(fp, line)) return FILE_WRITE_ERROR;
  }
  return FILE_OK;
}
