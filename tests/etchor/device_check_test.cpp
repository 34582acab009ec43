// judge_device: what the check before programming makes of the device's words and
// configuration word against the file's.
#include <gtest/gtest.h>

#include <string>

#include "etchor/device_check.h"
#include "tests/support/case_name.h"

namespace {

struct verdict_row {
  const char *name;
  uint16_t device_word, file_word;  // word 1; words 0 and 2 are the file's on both sides
  uint16_t device_config, file_config;
  bool with_config;
  enum device_verdict verdict;
  // A word the device alone holds, above the file's last one, and the memory the check covers.
  int above_address = -1;
  int device_words = 0x4000;
};

void PrintTo(const verdict_row &row, std::ostream *os) { *os << row.name; }

const verdict_row verdict_rows[] = {
    {"blank device", 0xFFFF, 0x1234, 0xFFFF, 0xBFE2, true, DEVICE_TAKES_THE_FILE},
    {"word cleared further by the file", 0x1235, 0x1234, 0xFFFF, 0xFFFF, false, DEVICE_TAKES_THE_FILE},
    {"word with a bit the file wants set", 0x1230, 0x1234, 0xFFFF, 0xFFFF, false, DEVICE_CONFLICTS},
    {"erased in the file, programmed on the device", 0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF, false, DEVICE_CONFLICTS},
    {"every word the file's", 0x1234, 0x1234, 0xFFFF, 0xFFFF, false, DEVICE_HOLDS_THE_FILE},
    {"configuration still to program", 0x1234, 0x1234, 0xFFFF, 0xBFE2, true, DEVICE_TAKES_THE_FILE},
    {"configuration not compared without CONFIG", 0x1234, 0x1234, 0xBFE2, 0xFFFF, false, DEVICE_HOLDS_THE_FILE},
    {"configuration bit the file wants set", 0x1234, 0x1234, 0xBFE2, 0xFFFF, true, DEVICE_CONFLICTS},
    // Bits 5 and 7 to 13 have no location: they read back as the device has them.
    {"reserved bits differ", 0x1234, 0x1234, 0xBFC2, 0xBFE2, true, DEVICE_HOLDS_THE_FILE},
    // Its words read back scrambled, so they decide nothing.
    {"protected device", 0x1234, 0x1234, 0x3FA0, 0x0000, true, DEVICE_PROTECTED},
    {"protected device, CONFIG not given", 0xFFFF, 0x1234, 0x3FA0, 0xFFFF, false, DEVICE_PROTECTED},
    // A used part's program beyond the file's span is a used part all the same.
    {"another program above the file's last word", 0xFFFF, 0x1234, 0xFFFF, 0xFFFF, false, DEVICE_CONFLICTS, 0x1000},
    {"the memory's last word programmed", 0x1234, 0x1234, 0xFFFF, 0xFFFF, false, DEVICE_CONFLICTS, 0x3FFF},
    // A PIC17C752's words above 0x1FFF are not on the part: whatever they read decides nothing.
    {"past the identified type's memory", 0xFFFF, 0x1234, 0xFFFF, 0xFFFF, false, DEVICE_TAKES_THE_FILE, 0x2000,
     0x2000},
};

class DeviceVerdict : public testing::TestWithParam<verdict_row> {};

TEST_P(DeviceVerdict, OfTheWordsAndTheConfiguration) {
  const verdict_row &row = GetParam();
  static struct device_image file, found;
  erase_image(&file);
  erase_image(&found);
  file.user_data[0] = found.user_data[0] = 0x0F0F;
  file.user_data[2] = found.user_data[2] = 0x5A5A;
  file.user_data[1] = row.file_word;
  found.user_data[1] = row.device_word;
  file.last_address = 2;
  if (row.above_address >= 0) found.user_data[row.above_address] = 0x1234;
  found.config_data[0] = row.device_config;
  const struct file_demand demand = {
      .image = &file, .config_word = row.file_config, .with_config = row.with_config, .device_words = row.device_words};
  EXPECT_EQ(judge_device(&demand, &found), row.verdict);
}

INSTANTIATE_TEST_SUITE_P(etchor, DeviceVerdict, testing::ValuesIn(verdict_rows), case_name<verdict_row>);

}  // namespace
