// Files as converters write them, read by load_file: each must give the image of the same
// data in 16-byte upper-case records, the shape every assembler here writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hex/device_image.h"
#include "hex/hex_reader.h"
#include "platform/text_file.h"
#include "tests/support/host_programs.h"
#include "tests/support/tool_process.h"

namespace {

struct device_image image;

int load(const std::string &path) {
  erase_image(&image);
  FILE *fp = text_open(path.c_str(), "r");
  if (fp == nullptr) return -1;
  int code = load_file(fp, &image);
  fclose(fp);
  return code;
}

// 768 program words in a five-byte pattern, so no word repeats its neighbour, and a
// configuration word; srec_cat makes it from nothing.
const std::vector<std::string> DATA = {"-generate", "0", "0x600", "-repeat-data", "0x5A", "0x12", "0xA5", "0x21", "0x00",
                                       "-generate", "0x1FC00", "0x1FC02", "-repeat-data", "0xE2", "0xBF"};

struct converter_case {
  const char *name;
  const char *program;             // srec_cat, or objcopy (from an ELF made of the plain file)
  std::vector<std::string> args;   // srec_cat's output options, or the ELF's entry point
  bool lower_case;                 // the output's letters turned to lower case afterwards
  const char *must_hold;           // text that shows the file is the kind the row names
};

void PrintTo(const converter_case &c, std::ostream *os) { *os << c.name; }

const converter_case cases[] = {
    {"srec_cat_line_length_522", "srec_cat", {"-line-length=522"}, false, "\n:FF000000"},
    {"srec_cat_255_byte_records_lower_case", "srec_cat", {"-output_block_size=255"}, true, "\n:ff000000"},
    {"srec_cat_start_linear_address", "srec_cat", {"-execution-start-address=0x12345678"}, false,
     "\n:0400000512345678"},
    {"srec_cat_segments_and_start_segment_address", "srec_cat",
     {"-address-length=3", "-execution-start-address=0x1234", "-line-length=300"}, false, "\n:0400000300001234"},
    {"objcopy_elf_entry_0x8000", "objcopy", {"0x8000"}, false, "\n:0400000300008000"},
    {"objcopy_elf_entry_0x12345678", "objcopy", {"0x12345678"}, false, "\n:0400000512345678"},
};

class HexConverterFile : public ::testing::TestWithParam<converter_case> {};

TEST_P(HexConverterFile, ReadsAsThePlainFile) {
  const converter_case &c = GetParam();
  std::string missing = missing_programs({"srec_cat", c.program});
  if (!missing.empty()) GTEST_SKIP() << missing;
  std::string dir = make_temp_dir();
  std::string plain = dir + "/plain.hex", made = dir + "/made.hex";

  std::vector<std::string> args = DATA;
  for (const char *a : {"-o", plain.c_str(), "-intel", "-output_block_size=16"}) args.push_back(a);
  tool_result r = run_tool(find_program("srec_cat"), args);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(load(plain), 0);
  const struct device_image expected = image;
  ASSERT_EQ(expected.last_address, 0x2FF);
  ASSERT_EQ(expected.user_data[0], 0x125A);
  ASSERT_EQ(expected.config_data[0], 0xBFE2);

  if (std::string(c.program) == "srec_cat") {
    args = {plain, "-intel", "-o", made, "-intel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = run_tool(find_program("srec_cat"), args);
  } else {
    std::string elf = dir + "/made.elf";
    r = run_tool(find_program("objcopy"), {"-I", "ihex", "-O", "elf32-little", "--set-start=" + c.args[0], plain, elf});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool(find_program("objcopy"), {"-O", "ihex", elf, made});
  }
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = read_file(made);
  if (c.lower_case) {
    for (char &ch : text)
      if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
    write_file_bytes(made, text);
  }
  ASSERT_NE(text.find(c.must_hold), std::string::npos) << text;

  EXPECT_EQ(load(made), 0) << text;
  EXPECT_EQ(image.last_address, expected.last_address);
  EXPECT_EQ(memcmp(image.user_data, expected.user_data, sizeof image.user_data), 0);
  EXPECT_EQ(memcmp(image.config_data, expected.config_data, sizeof image.config_data), 0);
}

INSTANTIATE_TEST_SUITE_P(hex, HexConverterFile, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<converter_case> &p) { return p.param.name; });

}  // namespace
