// Builds HEX record lines with their checksums, so test files say what they hold.
#ifndef TESTS_SUPPORT_HEX_RECORDS_H
#define TESTS_SUPPORT_HEX_RECORDS_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

inline std::string record(int type, unsigned offset, const std::vector<int> &bytes) {
  char text[16];
  unsigned sum = static_cast<unsigned>(bytes.size()) + (offset >> 8) + (offset & 0xFF) +
                 static_cast<unsigned>(type);
  snprintf(text, sizeof text, "%02X%04X%02X", static_cast<unsigned>(bytes.size()), offset & 0xFFFF,
           static_cast<unsigned>(type));
  std::string line = std::string(":") + text;
  for (int b : bytes) {
    snprintf(text, sizeof text, "%02X", static_cast<unsigned>(b));
    line += text;
    sum += static_cast<unsigned>(b);
  }
  snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text + "\n";
}

inline std::string data_record(unsigned offset, const std::vector<int> &bytes) {
  return record(0x00, offset, bytes);
}

// Words as a file gives them: low byte first at byte address 2 x word.
inline std::string word_record(unsigned word_address, const std::vector<unsigned> &words) {
  std::vector<int> bytes;
  for (unsigned w : words) {
    bytes.push_back(static_cast<int>(w & 0xFF));
    bytes.push_back(static_cast<int>(w >> 8));
  }
  return data_record((2 * word_address) & 0xFFFF, bytes);
}

inline std::string linear_base(unsigned upper) {
  return record(0x04, 0, {static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)});
}

inline std::string config_word_records(unsigned word) {
  return linear_base(1) + record(0x00, 0xFC00, {static_cast<int>(word & 0xFF), static_cast<int>(word >> 8)});
}

const std::string HEX_EOF = ":00000001FF\n";

// A serial-number file as numeror writes it: `count` numbers from 1000 in two retlw words at
// 0x0040 (0xB6E8 0xB603 for 1000, and so on), the first marked as `marks` says (':', '!' or
// ';'), the rest unused.
inline std::string serial_numbers(unsigned count, const std::string &marks = "") {
  std::string text;
  for (unsigned k = 0; k < count; k++) {
    unsigned number = 1000 + k;
    std::string line = word_record(0x0040, {0xB600 | (number & 0xFF), 0xB600 | number >> 8});
    if (k < marks.size()) line[0] = marks[k];
    text += line;
  }
  return text;
}

// Three parts' numbers, 1000 to 1002.
const std::string SERIAL_NUMBERS = serial_numbers(3);

// Distinct and never erased, so a word stored at the wrong place or not at all shows.
inline unsigned numbered_word(unsigned address) { return 0xA000 | address; }

// Words 0 to `words` - 1, each its numbered_word, eight to a record; then the configuration
// word unless `config_word` is -1.
inline std::string numbered_program(unsigned words, int config_word = -1) {
  std::string file;
  for (unsigned first = 0; first < words; first += 8) {
    std::vector<unsigned> row;
    for (unsigned a = first; a < first + 8 && a < words; a++) row.push_back(numbered_word(a));
    file += word_record(first, row);
  }
  if (config_word >= 0) file += config_word_records(static_cast<unsigned>(config_word));
  return file + HEX_EOF;
}

// The words of a HEX file of data and 04 records (the virtual programmer's chip file), by
// word address; a word with only one byte given has 0xFF in the other.
inline std::map<unsigned, unsigned> hex_words(const std::string &text) {
  std::map<unsigned, unsigned> words;
  unsigned upper = 0;
  size_t pos = 0;
  while ((pos = text.find(':', pos)) != std::string::npos) {
    auto byte_at = [&](size_t i) { return static_cast<unsigned>(std::stoul(text.substr(pos + i, 2), nullptr, 16)); };
    unsigned length = byte_at(1), offset = byte_at(3) << 8 | byte_at(5), type = byte_at(7);
    if (type == 0x04) upper = byte_at(9) << 8 | byte_at(11);
    for (unsigned k = 0; type == 0x00 && k < length; k++) {
      unsigned byte_address = (upper << 16) + offset + k;
      unsigned &word = words.emplace(byte_address / 2, 0xFFFFu).first->second;
      unsigned value = byte_at(9 + 2 * k);
      word = (byte_address & 1) ? (word & 0x00FF) | value << 8 : (word & 0xFF00) | value;
    }
    pos++;
  }
  return words;
}

#endif
