// The clock's part of a clocked wait, in a translation unit of its own so that a test build
// can link one that does nothing and show what the floor holds up.
#ifndef LINK_CLOCK_FLOOR_H
#define LINK_CLOCK_FLOOR_H

#include <cstdint>

// Returns once `nanoseconds` have passed on the monotonic clock since `start`, a reading of
// monotonic_nanoseconds() (platform/clock.h); at once when they already have.
void hold_until_elapsed(int64_t start, int64_t nanoseconds);

#endif
