#include "tests/fuzz/reference_reader.h"

#include "hex/device_image.h"

namespace {

bool is_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int value_at(const std::string &line, size_t pos) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c <= 'F' ? c - 'A' + 10 : c - 'a' + 10; };
  return digit(line[pos]) * 16 + digit(line[pos + 1]);
}

// Positions first..last must be digits; those the scan (1 to size-2) skipped may not be.
bool digits_known(const std::string &line, size_t first, size_t last) {
  for (size_t p = first; p <= last; p++)
    if (p >= line.size() || !is_digit(line[p])) return false;
  return true;
}

struct reading {
  reference_outcome out;
  unsigned segment = 0;  // from the last 02 record
  unsigned upper = 0;    // from the last 04 record
};

// Byte k of a data record with load offset `offset`: a linear base wins over a segment base,
// a base of 0 is none, and an offset wraps within its segment.
uint32_t byte_address(const reading &r, unsigned offset, unsigned k) {
  if (r.upper != 0) return (static_cast<uint32_t>(r.upper) << 16) + offset + k;
  if (r.segment != 0) return (static_cast<uint32_t>(r.segment) << 4) + ((offset + k) & 0xFFFF);
  return (offset + k) & 0xFFFF;
}

// The result of one line: -1 to go on with the next line, else the read's result.
int read_record(reading &r, const std::string &line) {
  size_t len = line.size();
  if (len < 12) return 3;
  if (line[0] != ':') return 2;
  for (size_t p = 1; p + 2 <= len; p++)
    if (!is_digit(line[p])) {
      r.out.column = static_cast<long>(p) + 1;
      return 10;
    }
  int count = value_at(line, 1);
  unsigned offset = static_cast<unsigned>(value_at(line, 3) << 8 | value_at(line, 5));
  int type = value_at(line, 7);
  int sum = count + value_at(line, 3) + value_at(line, 5) + type;
  switch (type) {
    case 0x00: {
      if (len < 2 * static_cast<size_t>(count) + 11) return 5;
      if (!digits_known(line, 9, 10 + 2 * count)) {
        r.out.open = true;
        return 0;
      }
      for (int k = 0; k < count; k++) {
        uint32_t address = byte_address(r, offset, static_cast<unsigned>(k));
        uint32_t w = address / 2;
        size_t slot;
        if (w < USER_WORDS)
          slot = w;
        else if (w >= CONFIG_BASE_ADDRESS && w < CONFIG_BASE_ADDRESS + CONFIG_WORDS)
          slot = USER_WORDS + (w - CONFIG_BASE_ADDRESS);
        else
          return 9;
        int byte = value_at(line, 9 + 2 * k);
        uint16_t &word = r.out.image[slot];
        word = address & 1 ? static_cast<uint16_t>((word & 0x00FF) | byte << 8)
                           : static_cast<uint16_t>((word & 0xFF00) | byte);
        if (w < USER_WORDS && byte != 0xFF && static_cast<int>(w) >= r.out.last_address)
          r.out.last_address = static_cast<int>(w);
        sum += byte;
      }
      sum += value_at(line, 9 + 2 * count);
      return (sum & 0xFF) != 0 ? 6 : -1;
    }
    case 0x01:
      if (len != 12) return 4;
      return ((sum + value_at(line, 9)) & 0xFF) != 0 ? 7 : 0;
    case 0x02:
    case 0x04: {
      if (!digits_known(line, 9, 14)) {
        r.out.open = true;
        return 0;
      }
      unsigned base = static_cast<unsigned>(value_at(line, 9) << 8 | value_at(line, 11));
      (type == 0x02 ? r.segment : r.upper) = base;
      sum += value_at(line, 9) + value_at(line, 11) + value_at(line, 13);
      return (sum & 0xFF) != 0 ? 6 : -1;
    }
    case 0x03:
    case 0x05: {
      // Where a processor starts: four bytes, no device word.
      if (count != 4 || len < 19) return 5;
      if (!digits_known(line, 9, 18)) {
        r.out.open = true;
        return 0;
      }
      for (size_t p = 9; p <= 17; p += 2) sum += value_at(line, p);
      return (sum & 0xFF) != 0 ? 6 : -1;
    }
    default:
      return 8;
  }
}

}  // namespace

reference_outcome reference_read(const std::string &text) {
  reading r;
  r.out.image.assign(USER_WORDS + CONFIG_WORDS, ERASED);
  size_t at = 0;
  for (;;) {
    if (at == text.size()) {
      r.out.result = 1;
      // A last line without its newline is the one the read stopped in.
      if (text.empty() || text.back() == '\n') r.out.line++;
      return r.out;
    }
    r.out.line++;
    size_t end = at;
    while (end < text.size() && text[end++] != '\n') {
    }
    std::string line = text.substr(at, end - at);
    at = end;
    r.out.consumed = at;
    int result = read_record(r, line);
    if (result >= 0) {
      r.out.result = result;
      return r.out;
    }
  }
}
