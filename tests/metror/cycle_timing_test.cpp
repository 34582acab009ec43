// The timing run's arithmetic: whole milliseconds from two clock readings, spread over the cycles.
#include <gtest/gtest.h>

#include "metror/cycle_timing.h"

namespace {

// A clock reading of whole seconds and milliseconds, with nanoseconds below them that the
// figure must ignore.
constexpr int64_t at(int64_t seconds, int64_t milliseconds) {
  return seconds * 1000000000 + milliseconds * 1000000 + 999999;
}

struct timing_case {
  const char *name;
  int64_t start;
  int64_t end;
  int64_t elapsed;
  long figure;
};

void PrintTo(const timing_case &c, std::ostream *os) { *os << c.name; }

const timing_case timing_cases[] = {
    {"example", at(1000, 900), at(1007, 100), 6200000, 124},
    {"below_50_ms_is_zero", at(1000, 0), at(1000, 49), 49000, 0},
    {"exactly_50_ms", at(1000, 975), at(1001, 25), 50000, 1},
    {"same_reading", at(5, 500), at(5, 500), 0, 0},
    // Beyond 2147483 ms the product with 1000 leaves 32 bits.
    {"an_hour", at(0, 0), at(3600, 0), 3600000000LL, 72000},
    {"just_past_32_bits", at(100, 0), at(2247, 484), 2147484000LL, 42949},
    {"a_month", at(7, 250), at(2592007, 250), 2592000000000LL, 51840000},
};

class timing_table : public testing::TestWithParam<timing_case> {};

TEST_P(timing_table, elapsed_and_figure) {
  const timing_case &c = GetParam();
  EXPECT_EQ(elapsed_microseconds(c.start, c.end), c.elapsed);
  EXPECT_EQ(mean_cycle_microseconds(c.start, c.end), c.figure);
}

INSTANTIATE_TEST_SUITE_P(cycle_timing, timing_table, testing::ValuesIn(timing_cases),
                         [](const testing::TestParamInfo<timing_case> &p) { return p.param.name; });

}  // namespace
