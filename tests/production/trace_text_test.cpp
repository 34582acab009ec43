// The product, lot and operator go into JSON records and onto operators' screens: only short
// texts that show as themselves are taken, counted in characters, not bytes.
#include <gtest/gtest.h>

#include <string>

#include "production/trace_text.h"

namespace {

TEST(TraceText, OnlyShortTextThatShowsAsItselfIsTaken) {
  const std::string longest(TRACE_TEXT_MAX_CHARACTERS, 'x');
  // 64 characters of two bytes each: the limit is in characters.
  std::string wide;
  for (int k = 0; k < TRACE_TEXT_MAX_CHARACTERS; k++) wide += "\xc3\xa9";
  const struct {
    std::string text;
    const char *why;  // nullptr: taken
  } cases[] = {
      {"2026-W14 lot 7", nullptr},
      {"Zoë Ångström", nullptr},
      {longest, nullptr},
      {wide, nullptr},
      {"\xf0\x9f\x94\xa7 line 2", nullptr},  // U+1F527: four bytes
      {"", "is empty"},
      {longest + "x", "is longer than 64 characters"},
      {wide + "x", "is longer than 64 characters"},
      {"a\tb", "holds U+0009 at character 2, which does not show as text"},
      {"\x1b[31mred", "holds U+001B at character 1, which does not show as text"},
      {"del\x7f", "holds U+007F at character 4, which does not show as text"},
      {"c1 \xc2\x9b", "holds U+009B at character 4, which does not show as text"},
      {"\xe2\x80\xae" "evil", "holds U+202E at character 1, which does not show as text"},
      {"iso\xe2\x81\xa6", "holds U+2066 at character 4, which does not show as text"},
      {"\xef\xbb\xbf" "bom", "holds U+FEFF at character 1, which does not show as text"},
      {"line\xe2\x80\xa8two", "holds U+2028 at character 5, which does not show as text"},
      {"latin1 \xe9", "is not UTF-8: byte 0xe9 at character 8"},
      {"overlong \xc0\xaf", "is not UTF-8: byte 0xc0 at character 10"},
      {"surrogate \xed\xa0\x80", "is not UTF-8: byte 0xed at character 11"},
      {"beyond \xf4\x90\x80\x80", "is not UTF-8: byte 0xf4 at character 8"},
      {"cut \xe2\x82", "is not UTF-8: byte 0xe2 at character 5"},
  };
  for (const auto &c : cases) {
    char why[128] = "";
    bool taken = trace_text_acceptable(c.text.c_str(), why, sizeof why);
    EXPECT_EQ(taken, c.why == nullptr) << c.text;
    if (c.why != nullptr) {
      EXPECT_STREQ(why, c.why) << c.text;
    }
  }
}

}  // namespace
