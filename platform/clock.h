// Monotonic clock read as whole seconds and milliseconds, or in nanoseconds.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <cstdint>

struct time_reading {
  int32_t time;      // whole seconds
  uint16_t millitm;  // 0 to 999
};

void read_clock(struct time_reading *reading);

// Nanoseconds from an arbitrary start, for timing short waits.
int64_t monotonic_nanoseconds(void);

#endif
