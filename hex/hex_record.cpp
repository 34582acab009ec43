/*
 * Turns one line of hex digits into a record and back. Parsing checks the whole line before it
 * writes to the record, so a refused line leaves the record as it was. Formatting passes each byte
 * after the colon through one helper, which writes its two digits and adds it to the running sum
 * the checksum is made from.
 */
#include "hex/hex_record.h"

namespace {

int byte_at(const char *digits) {
  int high = hexconv(digits[0]), low = hexconv(digits[1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

char *put_byte(char *p, unsigned value, unsigned *sum) {
  *p++ = static_cast<char>(tohex((value >> 4) & 0x0F));
  *p++ = static_cast<char>(tohex(value & 0x0F));
  *sum += value & 0xFF;
  return p;
}

}  // namespace

enum hex_record_fault parse_hex_record(const char *line, size_t size, struct hex_record *record) {
  if (size == 0 || line[0] != ':') return HEX_RECORD_NO_COLON;
  for (size_t i = 1; i < size; i++)
    if (hexconv(line[i]) < 0) return HEX_RECORD_NOT_HEX;
  // Count, offset, type and checksum: five bytes, ten digits.
  if (size < 11 || (size - 1) % 2 != 0) return HEX_RECORD_LENGTH;
  int length = byte_at(line + 1);
  // The colon, ten fixed digits and two per data byte: a count of 0x10 needs 11 + 32 = 43
  // characters. The match also keeps the reads below inside the line.
  if (size != 11 + 2 * static_cast<size_t>(length)) return HEX_RECORD_LENGTH;
  unsigned sum = 0;
  // The checksum byte is summed too: ":00000001FF" gives 0x01 + 0xFF = 0x100, whose low byte is 0.
  for (size_t i = 1; i < size; i += 2) sum += static_cast<unsigned>(byte_at(line + i));
  if ((sum & 0xFF) != 0) return HEX_RECORD_CHECKSUM;
  record->length = length;
  record->offset = static_cast<uint16_t>(byte_at(line + 3) << 8 | byte_at(line + 5));
  record->type = byte_at(line + 7);
  for (int k = 0; k < length; k++) record->data[k] = static_cast<uint8_t>(byte_at(line + 9 + 2 * k));
  return HEX_RECORD_OK;
}

const char *hex_record_fault_text(enum hex_record_fault fault) {
  switch (fault) {
    case HEX_RECORD_OK: return "no fault";
    case HEX_RECORD_NO_COLON: return "it does not start with ':'";
    case HEX_RECORD_NOT_HEX: return "a character that is not a hex digit";
    case HEX_RECORD_LENGTH: return "its length is not the one its byte count gives";
    case HEX_RECORD_CHECKSUM: return "a bad checksum";
  }
  return "a bad record";
}

size_t format_hex_record(const struct hex_record *record, char *line) {
  unsigned sum = 0;
  char *p = line;
  *p++ = ':';
  p = put_byte(p, static_cast<unsigned>(record->length), &sum);
  p = put_byte(p, record->offset >> 8, &sum);
  p = put_byte(p, record->offset & 0xFF, &sum);
  p = put_byte(p, static_cast<unsigned>(record->type), &sum);
  for (int k = 0; k < record->length; k++) p = put_byte(p, record->data[k], &sum);
  unsigned ignored = 0;
  // The two's complement of the sum: 0x01 gives 0xFF. The outer mask turns 0x100 into 0 when the
  // sum's low byte is already 0.
  p = put_byte(p, (0x100 - (sum & 0xFF)) & 0xFF, &ignored);
  *p++ = '\n';
  *p = '\0';
  return static_cast<size_t>(p - line);
}
