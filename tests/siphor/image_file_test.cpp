// The whole data file: both areas, the end-of-file line after any failure, the close.
#include <gtest/gtest.h>

#include "hex/device_image.h"
#include "hex/hex_writer.h"
#include "siphor/image_file.h"
#include "tests/support/captured_stream.h"

namespace {

struct device_image image;

const std::string user_upper = ":020000040000FA\n";
const std::string user_record = ":020000003412B8\n";
const std::string config_upper = ":020000040001F9\n";
const std::string config_record = ":02FC0000FEFF05\n";
const std::string end_line = ":00000001FF\n";

// The sum of a record's bytes, count to checksum, is 0 modulo 0x100.
bool checksum_holds(const std::string &line) {
  unsigned sum = 0;
  for (size_t i = 1; i + 2 < line.size(); i += 2) sum += std::stoul(line.substr(i, 2), nullptr, 16);
  return (sum & 0xFF) == 0;
}

TEST(image_file, erased_device_without_blanks_is_three_lines) {
  erase_image(&image);
  captured_stream capture;
  EXPECT_EQ(write_image_file(open_captured(&capture), &image, USER_WORDS, false), 0);
  EXPECT_TRUE(capture.closed);
  EXPECT_EQ(capture.received, user_upper + config_upper + end_line);
}

TEST(image_file, erased_device_with_blanks_is_2053_lines) {
  erase_image(&image);
  captured_stream capture;
  EXPECT_EQ(write_image_file(open_captured(&capture), &image, USER_WORDS, true), 0);
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2053u);
  EXPECT_EQ(lines[0], user_upper);
  EXPECT_EQ(lines[0x801], config_upper);
  EXPECT_EQ(lines[0x802], ":10FC0000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF04\n");
  EXPECT_EQ(lines[0x803], ":10FC1000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4\n");
  EXPECT_EQ(lines[2052], end_line);
  for (size_t i = 1; i <= 0x800; i++) {
    EXPECT_EQ(lines[i].size(), 44u) << "line " << i;
    EXPECT_TRUE(checksum_holds(lines[i])) << lines[i];
  }
}

// An 8K part answers the words above its memory with whatever it holds there: none of them
// reaches the file, blanks or not, and the configuration area still does.
TEST(image_file, nothing_above_the_program_memory_it_is_given) {
  erase_image(&image);
  for (int w = 0x1FF8; w < USER_WORDS; w++) image.user_data[w] = static_cast<uint16_t>(w);
  image.config_data[0] = 0xFFFE;
  for (bool blanks : {false, true}) {
    SCOPED_TRACE(blanks ? "blanks" : "no blanks");
    captured_stream capture;
    EXPECT_EQ(write_image_file(open_captured(&capture), &image, 0x2000, blanks), 0);
    std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), blanks ? 0x400u + 5 : 5u);
    size_t config = lines.size() - (blanks ? 4 : 3);
    EXPECT_EQ(lines[config], config_upper);
    EXPECT_EQ(lines[config - 1].substr(0, 41), ":103FF000F81FF91FFA1FFB1FFC1FFD1FFE1FFF1F");
    EXPECT_TRUE(checksum_holds(lines[config - 1])) << lines[config - 1];
    EXPECT_EQ(lines[config + 1], blanks ? ":10FC0000FEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF05\n" : config_record);
  }
}

struct file_case {
  const char *name;
  std::set<int> failing_writes;  // unbuffered: one write per line
  bool fail_at_close;            // buffered: every write fails, so only the close shows it
  int result;
  std::string kept;
};

void PrintTo(const file_case &c, std::ostream *os) { *os << c.name; }

// The image holds one user word and the configuration word, one record each: the lines are
// written in the order user upper, user record, config upper, config record, end.
const file_case file_cases[] = {
    {"all_written", {}, false, 0, user_upper + user_record + config_upper + config_record + end_line},
    {"user_area_fails_config_skipped", {2}, false, FILE_WRITE_ERROR, user_upper + end_line},
    {"config_area_fails", {4}, false, FILE_WRITE_ERROR,
     user_upper + user_record + config_upper + end_line},
    {"end_line_alone_fails", {5}, false, FILE_WRITE_ERROR,
     user_upper + user_record + config_upper + config_record},
    {"failure_shows_only_at_close", {}, true, FILE_WRITE_ERROR, ""},
};

class file_table : public testing::TestWithParam<file_case> {};

TEST_P(file_table, result_and_lines_kept) {
  const file_case &c = GetParam();
  erase_image(&image);
  image.user_data[0] = 0x1234;
  image.config_data[0] = 0xFFFE;
  captured_stream capture;
  capture.failing_writes = c.failing_writes;
  capture.fail_all = c.fail_at_close;
  FILE *fp = open_captured(&capture, c.fail_at_close);
  EXPECT_EQ(write_image_file(fp, &image, USER_WORDS, false), c.result);
  EXPECT_TRUE(capture.closed);
  EXPECT_EQ(capture.received, c.kept);
}

INSTANTIATE_TEST_SUITE_P(image_file, file_table, testing::ValuesIn(file_cases),
                         [](const testing::TestParamInfo<file_case> &p) { return p.param.name; });

}  // namespace
