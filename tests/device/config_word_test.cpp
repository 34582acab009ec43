// interpret_config_data over the configuration words that matter, and what each leaves; the
// one code-protection decision against the expansion.
#include <gtest/gtest.h>

#include <set>

#include "device/config_word.h"

namespace {

uint16_t config_data[CONFIG_WORDS];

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
    // The reserved bits set and PM2 clear, as the assemblers' headers write the protected
    // mode (_XT_OSC & _WDT_OFF & _PMC_MODE & _BODEN_OFF): the group all clear.
    {0x3FA2, VALID, {0, 2, 3, 4, 6, 14, 15}},
    {0x7FAF, VALID, {4, 6, 15}},
    {0x7FFF, INVALID_EXPANDED, {15}},  // PM0 and PM1 set do not fit the protected mode
    {0x3FB2, INVALID_EXPANDED, {0, 2, 3, 6, 14, 15}},
    // Every other mixed group.
    {0x3E00, INVALID_UNCHANGED, {}},
    {0x1FA2, INVALID_UNCHANGED, {}},
    {0xFEFF, INVALID_UNCHANGED, {}},
    {0x8000, INVALID_UNCHANGED, {}},
    {0xBE00, INVALID_UNCHANGED, {}},
};

void PrintTo(const config_case &c, std::ostream *os) { *os << std::hex << c.word; }

class ConfigWord : public ::testing::TestWithParam<config_case> {};

TEST_P(ConfigWord, ValidityExpansionAndCodeProtection) {
  const config_case &c = GetParam();
  for (auto &w : config_data) w = ERASED;
  config_data[0] = static_cast<uint16_t>(c.word);
  bool valid = interpret_config_data(config_data);
  EXPECT_EQ(valid, c.expected == VALID ? 1 : 0);
  for (int n = 0; n < CONFIG_WORDS; n++) {
    unsigned want = c.zero_locations.count(n) ? 0x0000 : ERASED;
    if (c.expected == INVALID_UNCHANGED) want = n == 0 ? c.word : ERASED;
    EXPECT_EQ(config_data[n], want) << "location " << n;
  }
  if (c.expected == VALID) {
    EXPECT_EQ(config_data[15] != ERASED, (c.word & 0xBF00) == 0 || (c.word & 0xBF00) == 0x3F00);
  }
}

INSTANTIATE_TEST_SUITE_P(device, ConfigWord, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<config_case> &p) {
                           char name[16];
                           snprintf(name, sizeof name, "word_%04X", p.param.word);
                           return std::string(name);
                         });

// Only the configuration word may be given; any other location refuses the file unchanged.
TEST(ConfigWordOtherLocations, AnyValueButErasedIsRefused) {
  for (int n = 1; n < CONFIG_WORDS; n++) {
    for (unsigned value : {0x0000u, 0xFFFEu, 0xFFFFu}) {
      for (auto &w : config_data) w = ERASED;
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

// etchor asks for the confirmation on the file's word, probor and siphor judge the word
// they read: one predicate, which must say what the expansion programs on every word a file
// may give.
TEST(ConfigWordCodeProtection, PredicateAgreesWithTheExpansionOnEveryValidWord) {
  int valid = 0, protecting = 0;
  for (unsigned word = 0; word <= 0xFFFF; word++) {
    for (auto &w : config_data) w = ERASED;
    config_data[0] = static_cast<uint16_t>(word);
    if (!interpret_config_data(config_data)) continue;
    valid++;
    bool group_programmed = config_data[15] != ERASED;
    ASSERT_EQ(implies_code_protection(static_cast<uint16_t>(word)), group_programmed) << std::hex << word;
    if (group_programmed) protecting++;
  }
  // Bits 0 to 3, 5, 7 and 14 free: 128 protecting words with the group clear and 128 with the
  // reserved bits alone set, three times 128 with the group set (PM0 and PM1 not both clear).
  EXPECT_EQ(protecting, 2 * 128);
  EXPECT_EQ(valid, 2 * 128 + 3 * 128);
}

// A word read back from a device: the reserved bits as the device has them, only the mode
// bits decide.
TEST(ConfigWordCodeProtection, ReadWordsAreJudgedByTheProcessorModeAlone) {
  const struct {
    unsigned word;
    bool protected_mode;
  } words[] = {
      {0x0000, true},  {0x3FAF, true},  {0x7FAF, true},   // PM2, PM1, PM0 clear, the rest anything
      {0xFFFF, false}, {0xFFAF, false}, {0x7FBF, false},  // one of them set
      {0x7FEF, false}, {0x8000, false},
  };
  for (const auto &w : words)
    EXPECT_EQ(implies_code_protection(static_cast<uint16_t>(w.word)), w.protected_mode) << std::hex << w.word;
}

}  // namespace
