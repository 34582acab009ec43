// interpret_config_data over the configuration words that matter, and what each leaves.
#include <gtest/gtest.h>

#include <set>

#include "etchor/config_word.h"
#include "hex/device_image.h"

namespace {

// Feeds configuration words to interpret_config_data and checks its verdict together with what it
// leaves in the array, which it rewrites in place. A table drives one parameterised test, and a
// second test puts values in the locations after the first. Both share this one array, so each
// call must be preceded by a refill with ERASED.
uint16_t config_data[CONFIG_WORDS];

// A refused word may leave the array as given or already expanded, so the two refusals are told
// apart by the contents, not by the return value.
enum outcome { VALID, INVALID_UNCHANGED, INVALID_EXPANDED };

struct config_case {
  unsigned word;
  outcome expected;
  std::set<int> zero_locations;  // after the expansion; every other location 0xFFFF
};

const config_case cases[] = {
    {0xFFFF, VALID, {}},
    {0xFFFE, VALID, {0}},
    {0x0000, VALID, {0, 1, 2, 3, 4, 6, 14, 15}},
    {0x4000, VALID, {0, 1, 2, 3, 4, 6, 15}},
    {0xBFFF, VALID, {14}},
    {0xFFEF, VALID, {4}},
    {0xFFBF, VALID, {6}},
    {0xFF5F, VALID, {}},      // bits 5 and 7 have no location
    {0x00A0, VALID, {0, 1, 2, 3, 4, 6, 14, 15}},
    {0xBFE2, VALID, {0, 2, 3, 4, 14}},
    {0x0010, INVALID_EXPANDED, {0, 1, 2, 3, 6, 14, 15}},
    {0x0040, INVALID_EXPANDED, {0, 1, 2, 3, 4, 14, 15}},
    {0x0050, INVALID_EXPANDED, {0, 1, 2, 3, 14, 15}},
    {0xFFAF, INVALID_EXPANDED, {4, 6}},
    {0x7FFF, INVALID_UNCHANGED, {}},
    {0xFEFF, INVALID_UNCHANGED, {}},
    {0x8000, INVALID_UNCHANGED, {}},
};

void PrintTo(const config_case &c, std::ostream *os) { *os << std::hex << c.word; }

class EtchorConfigWord : public ::testing::TestWithParam<config_case> {};

TEST_P(EtchorConfigWord, ValidityExpansionAndCodeProtection) {
  const config_case &c = GetParam();
  for (auto &w : config_data) w = ERASED;
  config_data[0] = static_cast<uint16_t>(c.word);
  bool valid = interpret_config_data(config_data);
  EXPECT_EQ(valid, c.expected == VALID ? 1 : 0);
  for (int n = 0; n < CONFIG_WORDS; n++) {
    // A clear bit n gives 0x0000 at location n: 0xBFE2 has bits 0, 2, 3, 4 and 14 clear, so
    // location 1 stays erased.
    unsigned want = c.zero_locations.count(n) ? 0x0000 : ERASED;
    if (c.expected == INVALID_UNCHANGED) want = n == 0 ? c.word : ERASED;
    EXPECT_EQ(config_data[n], want) << "location " << n;
  }
  // Checked both ways: the location is programmed when the word has all the mask's bits clear, and
  // erased when one is set.
  if (c.expected == VALID) {
    EXPECT_EQ(config_data[CODE_PROTECT_LOCATION] != ERASED, (c.word & CONFIG_GROUP_MASK) == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorConfigWord, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<config_case> &info) {
                           // Test names must be unique, so a word can stand in the table only
                           // once.
                           char name[16];
                           snprintf(name, sizeof name, "word_%04X", info.param.word);
                           return std::string(name);
                         });

// Only the configuration word may be given; any other location refuses the file unchanged.
TEST(EtchorConfigWordOtherLocations, AnyValueButErasedIsRefused) {
  for (int n = 1; n < CONFIG_WORDS; n++) {
    // 0xFFFF is the control: it equals ERASED, so the call must accept it.
    for (unsigned value : {0x0000u, 0xFFFEu, 0xFFFFu}) {
      for (auto &w : config_data) w = ERASED;
      // Valid alone, this word would expand to 0x0000 here; finding 0xFFFE afterwards shows that
      // nothing was expanded before the refusal.
      config_data[0] = 0xFFFE;
      config_data[n] = static_cast<uint16_t>(value);
      EXPECT_EQ(interpret_config_data(config_data), value == ERASED) << "location " << n;
      if (value != ERASED) {
        EXPECT_EQ(config_data[0], 0xFFFE);
        EXPECT_EQ(config_data[n], value);
      }
    }
  }
}

}  // namespace
