// Process-wide state as every tool finds it, and the hex digit routines.
// Nothing in this program changes a global, so the initial values can be checked here.
#include <gtest/gtest.h>

#include "link/device_image.h"
#include "link/hex_profile.h"

TEST(InitialState, SharedVariablesHoldTheirStartValues) {
  EXPECT_EQ(baseports[0], 0x378);
  EXPECT_EQ(baseports[1], 0x278);
  EXPECT_EQ(baseports[2], 0x2BC);
  EXPECT_EQ(lpt_base, 0x378);
  EXPECT_EQ(prog_loop_count, 1000);
  EXPECT_EQ(do_config, 0);
  EXPECT_EQ(auto_config, 0);
  EXPECT_EQ(datalength, 0);
  EXPECT_EQ(address, 0);
  EXPECT_EQ(data_read, 0);
  EXPECT_EQ(device_id, 0);
}

// Before the start-up erases it the image is all zeros, not already erased.
TEST(InitialState, ImageWordsAreZeroUntilErased) {
  for (int k = 0; k < USER_WORDS; k++) ASSERT_EQ(user_data[k], 0) << "user word " << k;
  for (int k = 0; k < CONFIG_WORDS; k++) ASSERT_EQ(config_data[k], 0) << "configuration word " << k;
}

TEST(HexDigits, HexconvAtTheEdgesOfEachDigitRange) {
  struct row {
    int character;
    int value;
  } rows[] = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15},
      {'/', -1}, {':', -1}, {';', -1}, {'@', -1}, {'G', -1},  // neighbours of the ranges
      {'a', -1}, {'f', -1}, {' ', -1}, {'\n', -1}, {0, -1},   // lower case is not a digit here
      {-1, -1}, {'0' + 0x80, -1}, {'A' + 0x100, -1},          // no folding of high bits
  };
  for (const auto &r : rows) EXPECT_EQ(hexconv(r.character), r.value) << "character " << r.character;
}

TEST(HexDigits, ExactlySixteenCharactersAreDigitsAndTohexInvertsThem) {
  int digits = 0;
  for (int c = 0; c < 256; c++)
    if (hexconv(c) != -1) digits++;
  EXPECT_EQ(digits, 16);
  for (int v = 0; v < 16; v++) EXPECT_EQ(hexconv(tohex(v)), v) << v;
}

TEST(HexDigits, TohexUsesUpperCaseAndMarksValuesAboveFifteen) {
  struct row {
    int value;
    int character;
  } rows[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}, {16, '?'}, {255, '?'}, {0x10000, '?'}};
  for (const auto &r : rows) EXPECT_EQ(tohex(r.value), r.character) << "value " << r.value;
}
