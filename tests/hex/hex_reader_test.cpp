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

struct device_image image;

unsigned image_word(unsigned word_address) {
  if (word_address >= CONFIG_BASE_ADDRESS) return image.config_data[word_address - CONFIG_BASE_ADDRESS];
  return image.user_data[word_address];
}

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
  for (const auto &w : c.words)
    EXPECT_EQ(image_word(w.first), w.second) << "word 0x" << std::hex << w.first;
}

INSTANTIATE_TEST_SUITE_P(hex, HexReaderFile, ::testing::ValuesIn(hex_reader_cases()),
                         case_name<reader_case>);

// What the text stream does for the reader: CR dropped anywhere, Ctrl-Z ends the data.
TEST(HexReaderTextStream, CrLfAndCtrlZ) {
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
  image.last_address = 0x200;
  EXPECT_EQ(load(data_record(0, {0x00, 0x00}) + HEX_EOF), 0);
  EXPECT_EQ(image.user_data[5], 0x1234);
  EXPECT_EQ(image.config_data[3], 0x0000);
  EXPECT_EQ(image.last_address, 0);
}

}  // namespace
