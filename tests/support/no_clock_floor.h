// A clock floor that holds nothing (tests/support/no_clock_floor.cpp), linked in place of
// link/clock_floor.cpp: a clocked wait is then the delay loop alone, and what the floor was
// asked to hold is added up here.
#ifndef TESTS_SUPPORT_NO_CLOCK_FLOOR_H
#define TESTS_SUPPORT_NO_CLOCK_FLOOR_H

#include <cstdint>

// Nanoseconds of all the clocked waits so far.
extern int64_t clock_floor_asked_ns;

#endif
