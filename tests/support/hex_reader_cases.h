// Small HEX files and what load_file makes of each. etchor's tool tests run the tool on the
// first file of each error code, so the table holds at least one of every code 1 to 10.
#ifndef TESTS_SUPPORT_HEX_READER_CASES_H
#define TESTS_SUPPORT_HEX_READER_CASES_H

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hex/device_image.h"
#include "tests/support/hex_records.h"

// One HEX file and the outcome expected of reading it. A code other than 0 can still come with
// words, since what was stored before the error stays: word0 with no end-of-file record gives code
// 1 and 0x1234 in word 0.
struct reader_case {
  const char *name;
  std::string file;
  int code;
  // Highest user-area word given a byte other than 0xFF, and 0 when there is none. Bytes 00 00 FF
  // FF at 0x10 fill words 8 and 9 but give 8; configuration bytes do not count.
  int last_address;
  // Word address (0xFE00 up for the configuration area) and the value it must hold.
  std::vector<std::pair<unsigned, unsigned>> words;
};

// GoogleTest finds this by its name and argument types, and then prints a case by its name rather
// than as raw bytes.
inline void PrintTo(const reader_case &c, std::ostream *os) { *os << c.name; }

// The order of the rows matters to a caller that takes the first file of a code: a row put ahead
// of the others with its code becomes that file.
inline std::vector<reader_case> hex_reader_cases() {
  // One record at offset 0, its bytes counting up from first and wrapping after 0xFF. bytes_of(57,
  // 1) ends with 57 (0x39) at byte 56, the low half of word 28, whose high half stays erased:
  // 0xFF39.
  auto bytes_of = [](int count, int first) {
    std::vector<int> b;
    for (int i = 0; i < count; i++) b.push_back((first + i) & 0xFF);
    return data_record(0, b);
  };
  const std::string &END = HEX_EOF;
  // A segment base counts in units of 16 bytes: 0x1000 is byte 0x10000, the same place that the
  // linear base 0x0001 gives as the upper 16 address bits.
  std::string seg1000 = record(0x02, 0, {0x10, 0x00});
  std::string lin0001 = record(0x04, 0, {0x00, 0x01});
  std::string lin0000 = record(0x04, 0, {0x00, 0x00});
  std::string seg0100 = record(0x02, 0, {0x01, 0x00});  // segment base 0x1000 bytes = word 0x800
  // Offset 0xFC00 is in the configuration area only on top of a base of 0x10000: 0x1FC00 / 2 =
  // word 0xFE00. Low byte first, FE FF is the word 0xFFFE.
  std::string config_fffe = record(0x00, 0xFC00, {0xFE, 0xFF});
  // The line is :020000003412B8 and a newline, as 0x02 + 0x34 + 0x12 = 0x48 and 0x100 - 0x48 =
  // 0xB8. Several strings below cut or replace its characters by position.
  std::string word0 = data_record(0, {0x34, 0x12});
  std::string long_tail = word0.substr(0, word0.size() - 1) + "0A0B\n";
  std::string eof_no_newline = END.substr(0, END.size() - 1);
  std::string last_data_no_newline = word0.substr(0, word0.size() - 1);
  std::string bad_last_digit = last_data_no_newline.substr(0, last_data_no_newline.size() - 1) + "x";
  // The first 13 characters run to the end of the data, so 00 takes the place of the checksum B8.
  std::string bad_checksum = word0.substr(0, 13) + "00\n";
  auto lower = [](std::string text) {
    for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return text;
  };
  // ":01" record whose checksum's second digit would be the newline.
  std::string one_digit_short = ":0100100055A\n";

  // 521 characters are the longest record without its newline: the colon, then two digits for each
  // of 4 header bytes, 255 data bytes and the checksum. The NUL row gives its length, 18, because
  // a string built from the literal alone would stop at the NUL; the literal is split so that the
  // zeros after the NUL are not read as part of its octal escape. The :FF row replaces a count of
  // FE, which leaves the record one byte short of what it claims.
  return {
      {"empty file", "", 1, 0, {}},
      {"no end-of-file record", word0, 1, 0, {{0, 0x1234}}},
      {"last data line without newline", last_data_no_newline, 1, 0, {{0, 0x1234}}},
      {"last digit of a line without newline is checked", bad_last_digit, 10, 0, {{0, 0x1234}}},
      {"end-of-file record without newline", word0 + eof_no_newline, 3, 0, {{0, 0x1234}}},
      {"blank line", word0 + "\n" + END, 3, 0, {}},
      {"line starting with a blank", word0 + " " + END, 2, 0, {}},
      {"end-of-file record with a blank", ":00000001FF \n", 10, 0, {}},
      {"end-of-file record too long", ":00000001FF00\n", 4, 0, {}},
      {"end-of-file checksum wrong", ":00000001FE\n", 7, 0, {}},
      {"end-of-file fields only in its checksum", ":00123401B9\n", 0, 0, {}},
      {"lower-case and mixed-case digits", ":020000000a0bE9\n" + lower(lin0001 + config_fffe) + ":00000001ff\n", 0, 0,
       {{0, 0x0B0A}, {0xFE00, 0xFFFE}}},
      {"letter past f", ":020000000a0gE9\n" + END, 10, 0, {}},
      {"NUL inside a line", std::string(":02000000\0" "00000FE\n", 18) + END, 10, 0, {}},
      {"57 data bytes", bytes_of(57, 1) + END, 0, 28, {{0, 0x0201}, {28, 0xFF39}}},
      {"58 data bytes", bytes_of(58, 1) + END, 0, 28, {{0, 0x0201}, {28, 0x3A39}}},
      {"255 data bytes", bytes_of(255, 0) + END, 0, 127, {{0, 0x0100}, {127, 0xFFFE}}},
      {"255 data bytes running out of the user area", record(0x00, 0x7F80, std::vector<int>(255, 0x12)) + END,
       9, 0x3FFF, {{0x3FFF, 0x1212}}},
      {"a count of 255 with 254 bytes", ":FF" + bytes_of(254, 0).substr(3) + END, 5, 0, {{0, ERASED}}},
      {"digits behind the longest record", bytes_of(255, 0).substr(0, 521) + std::string(1000, '0') + "\n" + word0 + END,
       0, 127, {{0, 0x1234}, {127, 0xFFFE}}},
      {"a blank far behind the longest record", bytes_of(255, 0).substr(0, 521) + std::string(600, '0') + " 0\n" + END,
       10, 0, {{0, ERASED}}},
      {"an end-of-file record longer than any record", ":00000001FF" + std::string(600, '0') + "\n", 4, 0, {}},
      {"checksum digit on the newline", one_digit_short + END, 5, 0, {{8, ERASED}}},
      {"digits after the checksum", long_tail + END, 0, 0, {{0, 0x1234}}},
      {"start segment address record", record(0x03, 0, {0x12, 0x34, 0x56, 0x78}) + word0 + END, 0, 0,
       {{0, 0x1234}}},
      {"start linear address record, lower case", lower(record(0x05, 0, {0x00, 0x00, 0xAB, 0xCD})) + END, 0, 0, {}},
      {"start address record of two bytes", record(0x05, 0, {0x12, 0x34}) + END, 5, 0, {}},
      {"start address record of five bytes", record(0x03, 0, {0, 0, 0, 0, 0}) + END, 5, 0, {}},
      {"start address record without its checksum", ":0400000500001234\n" + END, 5, 0, {}},
      {"start address record checksum wrong", ":0400000500001234B2\n" + END, 6, 0, {}},
      {"start address record ends the file", record(0x05, 0, {0, 0, 0, 0}), 1, 0, {}},
      {"type 06", record(0x06, 0, {}) + END, 8, 0, {}},
      {"data record checksum wrong: bytes kept", bad_checksum + END, 6, 0, {{0, 0x1234}}},
      {"base record checksum wrong", ":020000040001F8\n" + END, 6, 0, {}},
      {"base record cut after its base", ":020000040001F\n" + END, 3, 0, {}},
      {"base record cut at the end of the file", ":020000040001F", 3, 0, {}},
      {"base record: last character without newline", ":020000040001F9", 1, 0, {}},
      {"byte at 0x8000", data_record(0x8000, {0x00}) + END, 9, 0, {}},
      {"byte at 0x7FFF is in the user area", data_record(0x7FFF, {0x12}) + END, 0, 0x3FFF,
       {{0x3FFF, 0x12FF}}},
      {"byte at 0x1FC20", lin0001 + record(0x00, 0xFC20, {0x00}) + END, 9, 0, {}},
      {"bytes 0x1FC00 to 0x1FC1F",
       lin0001 + [] {
         // Values 0 to 31 fill the 16 configuration words 0xFE00 to 0xFE0F up to their last byte,
         // 0x1FC1F; the row above has the next byte refused with code 9.
         std::vector<int> b;
         for (int i = 0; i < 32; i++) b.push_back(i);
         return record(0x00, 0xFC00, b);
       }() + END,
       0, 0, {{0xFE00, 0x0100}, {0xFE0F, 0x1F1E}}},
      {"configuration through segment 0x1000", seg1000 + config_fffe + END, 0, 0, {{0xFE00, 0xFFFE}}},
      {"configuration through segment 0x1FC0",
       record(0x02, 0, {0x1F, 0xC0}) + data_record(0, {0xFE, 0xFF}) + END, 0, 0, {{0xFE00, 0xFFFE}}},
      {"linear base wins over segment base", seg0100 + lin0001 + config_fffe + END, 0, 0,
       {{0xFE00, 0xFFFE}}},
      {"bases in the other order", lin0001 + seg0100 + config_fffe + END, 0, 0, {{0xFE00, 0xFFFE}}},
      {"04 0000 brings the segment base back",
       seg0100 + lin0001 + lin0000 + data_record(0x0000, {0x11, 0x22}) + END, 0, 0x800, {{0x800, 0x2211}}},
      {"byte given twice keeps the later value",
       data_record(2, {0x11, 0x22}) + data_record(2, {0x33}) + END, 0, 1, {{1, 0x2233}}},
      {"single byte at an odd address", data_record(7, {0x5A}) + END, 0, 3, {{3, 0x5AFF}}},
      {"only 0xFF bytes", data_record(0x100, {0xFF, 0xFF, 0xFF, 0xFF}) + END, 0, 0, {}},
      {"only word 0", word0 + END, 0, 0, {{0, 0x1234}}},
      {"configuration bytes leave the last address", word0 + lin0001 + config_fffe + END, 0, 0, {}},
      {"0xFF byte above the last address", data_record(0x10, {0x00, 0x00, 0xFF, 0xFF}) + END, 0, 8,
       {{9, ERASED}}},
      {"nothing after the end-of-file record is read",
       END + "this is no HEX at all\n" + data_record(0x8000, {0}), 0, 0, {}},
  };
}

#endif
