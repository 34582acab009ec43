// load_file over small files, read through the platform's text-mode reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hex/hex_reader.h"
#include "hex/device_image.h"
#include "platform/text_file.h"
#include "tests/support/hex_reader_cases.h"
#include "tests/support/hex_records.h"
#include "tests/support/case_name.h"
#include "tests/support/tool_process.h"

namespace {

// The one image the tests in this file fill. load_file adds to what is already there, so a test
// that compares words or the last address has to put the image in a known state before it calls
// load.
struct device_image image;

// Takes a word address, half the byte address a HEX record carries: byte 0x1FC00 is word 0xFE00,
// which gives config_data[0]. Nothing is range-checked, so a case may only list words inside the
// user or the configuration area.
unsigned image_word(unsigned word_address) {
  if (word_address >= CONFIG_BASE_ADDRESS) return image.config_data[word_address - CONFIG_BASE_ADDRESS];
  return image.user_data[word_address];
}

// Leaves the image as the caller prepared it, which the accumulation test relies on. The directory
// is made once per process and case.hex is overwritten on each call; -1 means the file could not
// be opened.
int load(const std::string &bytes) {
  static const std::string dir = make_temp_dir();
  std::string path = dir + "/case.hex";
  write_file_bytes(path, bytes);
  FILE *fp = text_open(path.c_str(), "r");
  if (fp == nullptr) return -1;
  int code = load_file(fp, &image);
  fclose(fp);
  return code;
}

class HexReaderFile : public ::testing::TestWithParam<reader_case> {};

TEST_P(HexReaderFile, CodeLastAddressAndImage) {
  const reader_case &c = GetParam();
  erase_image(&image);
  EXPECT_EQ(load(c.file), c.code);
  EXPECT_EQ(image.last_address, c.last_address);
  // Only the words a case lists are compared; a stray write elsewhere shows up just through the
  // last address, if at all.
  for (const auto &w : c.words)
    EXPECT_EQ(image_word(w.first), w.second) << "word 0x" << std::hex << w.first;
}

INSTANTIATE_TEST_SUITE_P(hex, HexReaderFile, ::testing::ValuesIn(hex_reader_cases()),
                         case_name<reader_case>);

// Where the read stopped and what it found there, as the tools tell the user: one row per
// kind of finding, and the line count across what could throw it off (a line longer than the
// reader keeps, CR LF line ends).
struct place_case {
  const char *name;
  std::string file;
  int code;
  // Counted from 1. When the data runs out after a newline, it is the line that would have come
  // next: two records and no end-of-file record give 3.
  unsigned long line;
  // Compared as a whole string, so any change to the reader's wording has to be made here too.
  std::string found;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const place_case &c, std::ostream *os) { *os << c.name; }

std::vector<place_case> place_cases() {
  const std::string &END = HEX_EOF;
  std::string word0 = data_record(0, {0x34, 0x12});  // :020000003412B8
  // 255 is the largest count two hex digits can hold. Such a record has 1 + 2 + 4 + 2 + 510 + 2 =
  // 521 characters, hence the cut at 521 below.
  std::vector<int> counting(255);
  for (int i = 0; i < 255; i++) counting[static_cast<size_t>(i)] = i;
  std::string longest = data_record(0, counting).substr(0, 521);  // without its newline
  std::string crlf;
  for (char ch : word0 + word0 + record(0x06, 0, {}) + END)
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // Columns count from 1 with the colon as column 1: 521 characters and 600 zeros put the blank in
  // column 1122. A data record needs 11 characters plus two per byte, so count 4 needs 19.
  // Checksums bring the byte sum to 0 modulo 256: 02+00+02+00+34+12 is 0x4A, which calls for 0xB6.
  // The NUL row passes its length, 18, because a plain C string would end at the NUL, and its
  // literal is split so that the following zeros do not join the octal escape. At 0xFC1F the first
  // byte still fits; the second, 0x1FC20, does not.
  return {
      {"empty file", "", 1, 1, "the file is empty"},
      {"no end-of-file record", word0 + word0, 1, 3, "the file ends without an end-of-file record"},
      {"last line without newline", word0 + word0.substr(0, 15), 1, 2,
       "the file ends in this line, with no newline and no end-of-file record"},
      {"line starting with a blank", word0 + " " + END, 2, 2, "the line starts with ' ', not ':'"},
      {"blank line", word0 + "\n" + END, 3, 2, "an empty line"},
      {"short line", ":0000\n" + END, 3, 1, "a line of 5 characters, shorter than any record (11)"},
      {"end-of-file record without newline", word0 + END.substr(0, 11), 3, 2,
       "11 characters and no newline at the end of the file: a record takes 11 and its newline"},
      {"base record cut short", ":020000040001F\n" + END, 3, 1,
       "record type 0x04 of 14 characters: its base and checksum need 15"},
      {"end-of-file record too long", word0 + ":00000001FF00\n", 4, 2,
       "an end-of-file record of 13 characters, not 11"},
      {"end-of-file record longer than any record", ":00000001FF" + std::string(600, '0') + "\n", 4, 1,
       "an end-of-file record of 611 characters, not 11"},
      {"data record shorter than its count", ":0400000012345678\n" + END, 5, 1,
       "count 0x04 (4 bytes) needs 19 characters, the line has 17"},
      {"start address record of two bytes", record(0x05, 0, {0x12, 0x34}) + END, 5, 1,
       "start address record (type 0x05) of count 0x02: it holds 4 bytes"},
      {"start address record without its checksum", ":0400000500001234\n" + END, 5, 1,
       "start address record (type 0x05) needs 19 characters, the line has 17"},
      {"data record checksum", word0 + ":020002003412B9\n" + END, 6, 2,
       "checksum 0xB9, the record's bytes call for 0xB6"},
      {"base record checksum", ":020000040001F8\n" + END, 6, 1, "checksum 0xF8, the record's bytes call for 0xF9"},
      {"end-of-file checksum", word0 + ":00000001FE\n", 7, 2, "checksum 0xFE, the record's bytes call for 0xFF"},
      {"unknown record type", word0 + word0 + record(0x06, 0, {}) + END, 8, 3, "record type 0x06"},
      {"address beyond program memory", data_record(0x8000, {0x00}) + END, 9, 1,
       "byte address 0x08000 lies outside program memory (0x00000-0x07FFF) and the configuration words "
       "(0x1FC00-0x1FC1F)"},
      {"address beyond the configuration", linear_base(1) + record(0x00, 0xFC1F, {0x00, 0x00}) + END, 9, 2,
       "byte address 0x1FC20 lies outside program memory (0x00000-0x07FFF) and the configuration words "
       "(0x1FC00-0x1FC1F)"},
      {"letter in a field", ":02000G003412B8\n" + END, 10, 1, "'G' in column 7"},
      {"NUL byte", std::string(":02000000\0" "00000FE\n", 18) + END, 10, 1, "byte 0x00 in column 10"},
      {"digit the scan leaves to the field", word0.substr(0, 14) + "x", 10, 1, "'x' in column 15"},
      {"blank far behind the longest record", longest + std::string(600, '0') + " 0\n" + END, 10, 1,
       "' ' in column 1122"},
      {"a long line counts once", longest + std::string(1000, '0') + "\n" + record(0x06, 0, {}) + END, 8, 2,
       "record type 0x06"},
      {"CR LF line ends", crlf, 8, 3, "record type 0x06"},
  };
}

class HexReaderFaultPlace : public ::testing::TestWithParam<place_case> {};

TEST_P(HexReaderFaultPlace, LineAndWhatWasFound) {
  const place_case &c = GetParam();
  static const std::string dir = make_temp_dir();
  std::string path = dir + "/case.hex";
  write_file_bytes(path, c.file);
  FILE *fp = text_open(path.c_str(), "r");
  // Fatal, unlike the checks below, because load_file and fclose need an open stream.
  ASSERT_NE(fp, nullptr);
  erase_image(&image);
  // The braces give the fields defined starting values, so nothing left on the stack can pass for
  // a reported place.
  struct hex_fault_place place {};
  EXPECT_EQ(load_file(fp, &image, &place), c.code);
  fclose(fp);
  EXPECT_EQ(place.line, c.line);
  EXPECT_STREQ(place.found, c.found.c_str());
}

INSTANTIATE_TEST_SUITE_P(hex, HexReaderFaultPlace, ::testing::ValuesIn(place_cases()), case_name<place_case>);

// What the text stream does for the reader: CR dropped anywhere, Ctrl-Z ends the data.
TEST(HexReaderTextStream, CrLfAndCtrlZ) {
  // Byte offset 0x20 is word 0x10, and the low byte comes first: 34 12 reads as 0x1234, CD AB as
  // 0xABCD in word 0x11.
  std::string lf = data_record(0x20, {0x34, 0x12, 0xCD, 0xAB}) + HEX_EOF;
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  struct {
    std::string file;
    int code;
  } table[] = {
      {lf, 0},
      {crlf, 0},
      {":0400\r2000\r3412CDAB1E\n" + HEX_EOF, 0},
      {data_record(0x20, {0x34, 0x12, 0xCD, 0xAB}) + "\x1A" + HEX_EOF, 1},
      {data_record(0x20, {0x34, 0x12, 0xCD, 0xAB}).substr(0, 13) + "\x1A" "CDAB1E\n" + HEX_EOF, 5},
  };
  for (const auto &row : table) {
    erase_image(&image);
    EXPECT_EQ(load(row.file), row.code) << row.file;
    // In the row for 5, Ctrl-Z cuts the record to 13 of the 19 characters it needs, so no words
    // are expected. In the row for 1, it hides only the end-of-file record; the data record before
    // it has already been stored.
    if (row.code != 5) {
      EXPECT_EQ(image.user_data[0x10], 0x1234) << row.file;
      EXPECT_EQ(image.user_data[0x11], 0xABCD) << row.file;
      EXPECT_EQ(image.last_address, 0x11) << row.file;
    }
  }
}

// The reader never clears the image: what start-up or an earlier read left stays.
TEST(HexReaderImage, OnlyAccumulatesAndRestartsTheLastAddress) {
  erase_image(&image);
  image.user_data[5] = 0x1234;
  image.config_data[3] = 0x0000;
  // Beyond the word the file writes, so a reader that kept the old maximum would still report
  // 0x200 instead of 0.
  image.last_address = 0x200;
  EXPECT_EQ(load(data_record(0, {0x00, 0x00}) + HEX_EOF), 0);
  EXPECT_EQ(image.user_data[5], 0x1234);
  EXPECT_EQ(image.config_data[3], 0x0000);
  EXPECT_EQ(image.last_address, 0);
}

}  // namespace
