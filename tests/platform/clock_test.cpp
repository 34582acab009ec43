#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

namespace {

TEST(Clock, ReadsWholeSecondsAndMillisecondsOfTheMonotonicClock) {
  struct timespec before, after;
  time_reading first{}, second{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  read_clock(&first);
  read_clock(&second);
  clock_gettime(CLOCK_MONOTONIC, &after);
  EXPECT_LT(first.millitm, 1000);
  EXPECT_LT(second.millitm, 1000);
  // The wall clock would read far outside this range.
  EXPECT_GE(first.time, static_cast<int32_t>(before.tv_sec));
  EXPECT_LE(second.time, static_cast<int32_t>(after.tv_sec));
  long first_ms = static_cast<long>(first.time) * 1000 + first.millitm;
  long second_ms = static_cast<long>(second.time) * 1000 + second.millitm;
  EXPECT_GE(second_ms, first_ms);
}

}  // namespace
