/*
 * Reads the monotonic clock as one nanosecond count, and defines the shared access reading,
 * initially not kept.
 */
#include "platform/clock.h"

#include <ctime>

struct access_reading last_access_reading = {.nanoseconds = 0, .kept = false};

int64_t monotonic_nanoseconds(void) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
