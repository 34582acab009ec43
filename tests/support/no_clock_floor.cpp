// A clock floor that holds nothing, linked in place of link/clock_floor.cpp by the test builds
// that show what the floor is for: their clocked waits are the delay loop alone.
#include "tests/support/no_clock_floor.h"

#include "link/clock_floor.h"

int64_t clock_floor_asked_ns = 0;

void hold_until_elapsed(int64_t, int64_t nanoseconds) { clock_floor_asked_ns += nanoseconds; }
