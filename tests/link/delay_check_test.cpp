// The pre-flight check of the delay constant, in-process against the virtual programmer
// with the real delay loop: which runs it looks at, and what the tools then say.
#include <gtest/gtest.h>

#include <string>

#include "common/delay_warning.h"
#include "link/waits.h"
#include "port/port_registers.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"

namespace {

TEST(DelayCheck, JudgesTheWaitAgainstNominal) {
  const struct {
    int64_t nanoseconds;
    int verdict;
  } rows[] = {
      {0, DELAY_SHORT},
      {1899999, DELAY_SHORT},  // below 95 % of 2 ms
      {1900000, DELAY_RIGHT},
      {2000000, DELAY_RIGHT},
      {3000000, DELAY_RIGHT},  // 150 % exactly
      {3000001, DELAY_LONG},
      {INT64_C(1) << 40, DELAY_LONG},
  };
  for (const auto &r : rows) EXPECT_EQ(judge_check_wait(r.nanoseconds), r.verdict) << r.nanoseconds;
}

struct check_case {
  const char *name;
  const char *settings;
  int delay;
  bool loop_only;       // the link's waits the loop's alone even so, as metror asks
  int verdict;
  std::string warning;  // the start of what standard error gets
  std::string advice;   // how its line ends
};

void PrintTo(const check_case &c, std::ostream *os) { *os << c.name; }

const std::string short_loop = "programming pulses will be short; find the constant with metror-calibrate\n";
const std::string longer_loop = "the run will take longer than needed; find the constant with metror-calibrate\n";
const std::string longer_run = "the run will take longer than needed; use 0 to let the clock time every wait\n";

// A constant of 1 makes a microsecond a few nanoseconds, 32767 tens of microseconds, on any
// machine there is. Where the clock keeps the waits, no constant makes them short.
const check_case check_cases[] = {
    {"zero_time_mode", "", 0, false, DELAY_NOT_CHECKED, "", ""},
    {"nothing_timed_without_strict", "", 1, false, DELAY_NOT_CHECKED, "", ""},
    {"strict_delay_0_is_the_clock_alone", "strict", 0, false, DELAY_RIGHT, "", ""},
    {"strict_far_too_small_cannot_shorten", "strict", 1, false, DELAY_RIGHT, "", ""},
    {"strict_far_too_large", "strict", 32767, false, DELAY_LONG, "Warning - delay constant 32767 makes 1 us last ",
     longer_run},
    {"loop_only_delay_0", "strict", 0, true, DELAY_SHORT, "Warning - delay constant 0 makes 1 us last 0.00 us here: ",
     short_loop},
    {"loop_only_far_too_small", "strict", 1, true, DELAY_SHORT, "Warning - delay constant 1 makes 1 us last 0.0",
     short_loop},
    {"loop_only_far_too_large", "strict", 32767, true, DELAY_LONG, "Warning - delay constant 32767 makes 1 us last ",
     longer_loop},
};

class delay_check_run : public testing::TestWithParam<check_case> {};

TEST_P(delay_check_run, warns_on_standard_error_only_when_timed) {
  const check_case &c = GetParam();
  sim_start(c.settings, c.delay);
  if (c.loop_only) choose_waits(&test_link, port_wait_need(), WAITS_OF_THE_LOOP_ALONE);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int verdict = warn_about_delay_constant(&test_link).verdict;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(verdict, c.verdict);
  if (c.warning.empty()) {
    EXPECT_EQ(err, "");
    return;
  }
  EXPECT_EQ(err.substr(0, c.warning.size()), c.warning);
  const std::string &tail = c.advice;
  ASSERT_GE(err.size(), tail.size());
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line";
}

INSTANTIATE_TEST_SUITE_P(link, delay_check_run, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<check_case> &p) { return p.param.name; });

}  // namespace
