/*
 * Checks that monotonic_nanoseconds() reads CLOCK_MONOTONIC in nanoseconds and does not step back
 * between two calls, by bracketing both calls with direct readings of that clock.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

namespace {

TEST(Clock, ReadsTheMonotonicClockInNanoseconds) {
  struct timespec before, after;
  clock_gettime(CLOCK_MONOTONIC, &before);
  int64_t first = monotonic_nanoseconds();
  int64_t second = monotonic_nanoseconds();
  clock_gettime(CLOCK_MONOTONIC, &after);
  // The wall clock would read far outside this range.
  EXPECT_GE(first, static_cast<int64_t>(before.tv_sec) * 1000000000 + before.tv_nsec);
  EXPECT_LE(second, static_cast<int64_t>(after.tv_sec) * 1000000000 + after.tv_nsec);
  EXPECT_GE(second, first);
}

}  // namespace
