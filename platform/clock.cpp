#include "platform/clock.h"

#include <ctime>

// Monotonic, so that a change of the wall clock during a timing run cannot bend the result.
void read_clock(struct time_reading *reading) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  reading->time = static_cast<int32_t>(now.tv_sec);
  reading->millitm = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

int64_t monotonic_nanoseconds(void) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
