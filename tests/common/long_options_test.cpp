// Long options taken out of a command line: what is left for the positional words, what
// each option gave, and every way an option word can be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/long_options.h"

namespace {

const struct long_option options[] = {
    {.name = "protect", .value_name = "WORD", .help = "confirm protection"},
    {.name = "force", .value_name = nullptr, .help = "skip the check"},
    {.name = "forced", .value_name = nullptr, .help = "a name that begins like another"},
};
const struct long_option_table table = {.options = options, .count = 3};

struct taken {
  enum option_fault fault;
  std::vector<std::string> words;
  std::string offending;
  struct given_options given;
  std::vector<std::string> values;  // each option's value, "(none)" for none
};

taken take(std::vector<std::string> words, const struct long_option_table *with = &table) {
  taken t{};
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int count = 0;
  const char *offending = nullptr;
  t.fault = take_long_options(static_cast<int>(words.size()), argv.data(), with, &t.given, &count, &offending);
  for (int i = 0; i < count; i++) t.words.push_back(argv[i]);
  if (offending != nullptr) t.offending = offending;
  for (int i = 0; i < table.count; i++) t.values.push_back(t.given.value[i] != nullptr ? t.given.value[i] : "(none)");
  return t;
}

TEST(LongOptions, PositionalWordsKeepTheirOrderWhereverTheOptionsStand) {
  taken t = take({"etchor", "--force", "f.hex", "--protect=0x3FA2", "1", "0", "CONFIG"});
  ASSERT_EQ(t.fault, OPTIONS_TAKEN);
  EXPECT_EQ(t.words, (std::vector<std::string>{"etchor", "f.hex", "1", "0", "CONFIG"}));
  EXPECT_TRUE(t.given.given[0]);
  EXPECT_EQ(t.values[0], "0x3FA2");
  EXPECT_TRUE(t.given.given[1]);
  EXPECT_EQ(t.values[1], "(none)");
  EXPECT_FALSE(t.given.given[2]);
  // An empty value is a value: what it means is the option's business.
  taken empty = take({"etchor", "--protect=", "f.hex"});
  ASSERT_EQ(empty.fault, OPTIONS_TAKEN);
  EXPECT_EQ(empty.values[0], "");
}

TEST(LongOptions, DoubleDashEndsTheOptions) {
  taken t = take({"etchor", "--force", "--", "--odd.hex", "1", "0"});
  ASSERT_EQ(t.fault, OPTIONS_TAKEN);
  EXPECT_EQ(t.words, (std::vector<std::string>{"etchor", "--odd.hex", "1", "0"}));
  EXPECT_TRUE(t.given.given[1]);
  // Single dashes are positional words as they always were: a negative delay is the
  // start-up's to refuse.
  taken negative = take({"etchor", "f.hex", "1", "-5", "-"});
  ASSERT_EQ(negative.fault, OPTIONS_TAKEN);
  EXPECT_EQ(negative.words.size(), 5u);
}

TEST(LongOptions, FaultsLeaveTheCommandLineAsItCame) {
  struct row {
    std::vector<std::string> words;
    enum option_fault fault;
    const char *offending;
  } rows[] = {
      {{"etchor", "f.hex", "--frobnicate", "1"}, OPTION_UNKNOWN, "--frobnicate"},
      {{"etchor", "--forc", "f.hex"}, OPTION_UNKNOWN, "--forc"},
      {{"etchor", "--protect", "f.hex"}, OPTION_NEEDS_VALUE, "--protect"},
      {{"etchor", "--force=yes", "f.hex"}, OPTION_TAKES_NO_VALUE, "--force=yes"},
      {{"etchor", "--force", "f.hex", "--force"}, OPTION_REPEATED, "--force"},
      {{"etchor", "--protect=1", "--protect=2"}, OPTION_REPEATED, "--protect=2"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.offending);
    taken t = take(r.words);
    EXPECT_EQ(t.fault, r.fault);
    EXPECT_EQ(t.offending, r.offending);
    EXPECT_EQ(t.words, r.words);
    EXPECT_FALSE(t.given.given[0] || t.given.given[1] || t.given.given[2]);
  }
  // A tool without options knows none.
  EXPECT_EQ(take({"siphor", "--force", "f.hex"}, nullptr).fault, OPTION_UNKNOWN);
  EXPECT_EQ(take({"siphor", "f.hex", "1", "0"}, nullptr).fault, OPTIONS_TAKEN);
}

}  // namespace
