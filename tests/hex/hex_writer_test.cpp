// The records write_file chooses and forms, and where it stops when a line fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "hex/device_image.h"
#include "hex/hex_writer.h"
#include "tests/support/captured_stream.h"

namespace {

// Feeds write_file buffers that are erased except for chosen words and compares the Intel HEX
// lines a captured stream received with exact text. One table covers how words are grouped into
// records, a single test covers a full-size run with blanks, and a second table makes a chosen
// write fail and checks the error and what was kept. Each test opens its stream on a
// captured_stream, runs write_file and closes the stream before reading the lines back.
const uint16_t E = 0xFFFF;

struct record_case {
  const char *name;
  std::vector<std::pair<unsigned, uint16_t>> words;  // index and value; all others erased
  // Word address of data[0]. Records carry byte addresses, so it is doubled: 0xFE00 becomes
  // 0x1FC00, giving 0001 in the first line and FC00 in the data record.
  uint16_t offset;
  // Counted in words, not bytes: 11 means one block of 8 words and a last one of 3.
  uint16_t size;
  int include_blanks;
  std::vector<std::string> lines;  // without their "\n"
};

void PrintTo(const record_case &c, std::ostream *os) { *os << c.name; }

// Without blanks, a record runs from the first programmed word of an 8-word block to the last,
// except that a block whose first programmed word is its second starts at the block itself. The
// last byte makes the record sum to zero: for word_0, 02 + 34 + 12 = 48, so B8.
const record_case record_cases[] = {
    {"size_zero", {{0, 0x1234}}, 0x0000, 0, 0, {":020000040000FA"}},
    {"all_erased", {}, 0x0000, 16, 0, {":020000040000FA"}},
    {"word_0", {{0, 0x1234}}, 0x0000, 16, 0, {":020000040000FA", ":020000003412B8"}},
    {"word_1_starts_record_at_block", {{1, 0x1234}}, 0x0000, 16, 0,
     {":020000040000FA", ":04000000FFFF3412B8"}},
    {"word_2_starts_its_own_record", {{2, 0x1234}}, 0x0000, 16, 0,
     {":020000040000FA", ":020004003412B4"}},
    {"ends_of_block_carry_the_erased_between", {{0, 0x0001}, {7, 0x8000}}, 0x0000, 16, 0,
     {":020000040000FA", ":100000000100FFFFFFFFFFFFFFFFFFFFFFFF00807B"}},
    {"low_byte_first_upper_case", {{0x10, 0x1234}, {0x11, 0xABCD}}, 0x0000, 0x20, 0,
     {":020000040000FA", ":040020003412CDAB1E"}},
    {"record_inside_block", {{11, 0x0102}, {13, 0x0304}}, 0x0000, 16, 0,
     {":020000040000FA", ":060016000201FFFF0403DC"}},
    {"blocks_ascending_empty_block_skipped", {{0, 0x1234}, {16, 0x00AB}}, 0x0000, 24, 0,
     {":020000040000FA", ":020000003412B8", ":02002000AB0033"}},
    {"configuration_word", {{0, 0x1234}}, 0xFE00, 16, 0, {":020000040001F9", ":02FC00003412BC"}},
    {"configuration_word_fffe", {{0, 0xFFFE}}, 0xFE00, 16, 0, {":020000040001F9", ":02FC0000FEFF05"}},
    {"configuration_all_blanks", {}, 0xFE00, 16, 1,
     {":020000040001F9", ":10FC0000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF04",
      ":10FC1000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4"}},
    // Words 11 to 15 lie beyond `size`: they must neither be looked at nor written.
    {"short_last_block", {{10, 0x5A5A}, {11, 0x0000}, {15, 0x0000}}, 0x0000, 11, 0,
     {":020000040000FA", ":020014005A5A36"}},
    {"short_last_block_with_blanks", {{8, 0x0000}, {10, 0xC0DE}, {11, 0x0000}}, 0x0000, 11, 1,
     {":020000040000FA", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":060010000000FFFFDEC04E"}},
};

class record_table : public testing::TestWithParam<record_case> {};

TEST_P(record_table, writes_exactly_these_lines) {
  const record_case &c = GetParam();
  // Larger than most sizes in the table, so words placed beyond `size` still lie inside the
  // buffer; an index in the table must stay below 32.
  std::vector<uint16_t> data(32, E);
  for (const auto &w : c.words) data[w.first] = w.second;
  captured_stream capture;
  FILE *fp = open_captured(&capture);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(write_file(fp, data.data(), c.offset, c.size, c.include_blanks), 0);
  // Closing flushes what stdio still holds, so the lines are compared only afterwards.
  fclose(fp);
  std::vector<std::string> expected;
  for (const auto &line : c.lines) expected.push_back(line + "\n");
  EXPECT_EQ(capture.lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(write_file, record_table, testing::ValuesIn(record_cases),
                         [](const testing::TestParamInfo<record_case> &p) { return p.param.name; });

// Every user word with blanks: 0x800 full records at 0x0000 to 0x7FF0, none longer than 44.
TEST(write_file, whole_user_area_with_blanks) {
  std::vector<uint16_t> data(0x4000, E);
  captured_stream capture;
  FILE *fp = open_captured(&capture);
  ASSERT_EQ(write_file(fp, data.data(), 0x0000, 0x4000, 1), 0);
  fclose(fp);
  std::vector<std::string> lines = capture.lines();
  // Fatal on a mismatch, because lines[0x800] is indexed below.
  ASSERT_EQ(lines.size(), 1u + 0x800u);
  EXPECT_EQ(lines[1], ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\n");
  EXPECT_EQ(lines[0x800], ":107FF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF91\n");
  for (size_t i = 1; i < lines.size(); i++) {
    char address[5];
    snprintf(address, sizeof address, "%04X", static_cast<unsigned>((i - 1) * 0x10));
    EXPECT_EQ(lines[i].substr(0, 9), std::string(":10") + address + "00") << "line " << i;
    EXPECT_EQ(lines[i].size(), 44u);
  }
}

struct failure_case {
  const char *name;
  // Numbers of the writes to fail, counted from 1; write 1 is the upper address line.
  std::set<int> failing_writes;
  std::vector<std::string> kept;  // lines the stream received
  int attempts;                   // lines tried, the failing one included
};

void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

const failure_case failure_cases[] = {
    {"upper_address_line", {1}, {}, 1},
    {"first_data_line", {2}, {":020000040000FA\n"}, 2},
    {"later_data_line", {3}, {":020000040000FA\n", ":020000003412B8\n"}, 3},
};

class failure_table : public testing::TestWithParam<failure_case> {};

// Three records to write; the failing line is the last one tried.
TEST_P(failure_table, stops_at_the_failing_line) {
  const failure_case &c = GetParam();
  std::vector<uint16_t> data(24, E);
  // Indexes 0, 8 and 16 fall in separate blocks, so a full run would try four lines, and even the
  // latest failure, at the third, leaves one that must not be tried.
  data[0] = 0x1234;
  data[8] = 0x1234;
  data[16] = 0x1234;
  captured_stream capture;
  capture.failing_writes = c.failing_writes;
  FILE *fp = open_captured(&capture);
  EXPECT_EQ(write_file(fp, data.data(), 0x0000, 24, 0), FILE_WRITE_ERROR);
  // Checked before fclose, whose own flush could add a write. It equals the lines tried only while
  // each line reaches the stream as one write.
  EXPECT_EQ(capture.writes, c.attempts);
  fclose(fp);
  EXPECT_EQ(capture.lines(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(write_file, failure_table, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case> &p) { return p.param.name; });

}  // namespace
