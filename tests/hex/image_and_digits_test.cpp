// The device image as a tool starts it, and the hex digit routines.
#include <gtest/gtest.h>

#include "hex/device_image.h"
#include "hex/hex_profile.h"

// A tool starts from an erased image whatever its memory held: the HEX reader fills only
// the words its file names, and the rest must read as erased words.
TEST(DeviceImage, EraseImageLeavesEveryWordErasedAndNoLastAddress) {
  static struct device_image image;
  for (int k = 0; k < USER_WORDS; k++) image.user_data[k] = static_cast<uint16_t>(k);
  for (int k = 0; k < CONFIG_WORDS; k++) image.config_data[k] = 0;
  image.last_address = 0x3FFF;
  erase_image(&image);
  for (int k = 0; k < USER_WORDS; k++) ASSERT_EQ(image.user_data[k], ERASED) << "user word " << k;
  for (int k = 0; k < CONFIG_WORDS; k++) ASSERT_EQ(image.config_data[k], ERASED) << "configuration word " << k;
  EXPECT_EQ(image.last_address, 0);
}

TEST(HexDigits, HexconvAtTheEdgesOfEachDigitRange) {
  struct row {
    int character;
    int value;
  } rows[] = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
      {'/', -1}, {':', -1}, {';', -1}, {'@', -1}, {'G', -1},  // neighbours of the ranges
      {'`', -1}, {'g', -1}, {' ', -1}, {'\n', -1}, {0, -1},
      {-1, -1}, {'0' + 0x80, -1}, {'A' + 0x100, -1},          // no folding of high bits
      {'a' + 0x80, -1}, {'F' + 0x80, -1}, {'a' - 0x100, -1},
  };
  for (const auto &r : rows) EXPECT_EQ(hexconv(r.character), r.value) << "character " << r.character;
}

TEST(HexDigits, ExactlyTheDigitsOfEitherCaseAreDigitsAndTohexInvertsThem) {
  int digits = 0;
  for (int c = 0; c < 256; c++)
    if (hexconv(c) != -1) digits++;
  EXPECT_EQ(digits, 22);
  for (int v = 0; v < 16; v++) EXPECT_EQ(hexconv(tohex(v)), v) << v;
}

TEST(HexDigits, TohexUsesUpperCaseAndMarksValuesAboveFifteen) {
  struct row {
    int value;
    int character;
  } rows[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}, {16, '?'}, {255, '?'}, {0x10000, '?'}};
  for (const auto &r : rows) EXPECT_EQ(tohex(r.value), r.character) << "value " << r.value;
}
