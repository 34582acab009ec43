// A clock floor that holds nothing, linked in place of link/clock_floor.cpp by the test builds
// that show what the floor is for: their clocked waits are the delay loop alone.
#include "link/clock_floor.h"

void hold_until_elapsed(int64_t, int64_t) {}
