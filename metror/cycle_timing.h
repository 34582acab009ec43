// The timing run: how long one programming cycle takes with the current delay constant.
#ifndef METROR_CYCLE_TIMING_H
#define METROR_CYCLE_TIMING_H

#include <cstdint>

#include "platform/clock.h"

// Enough cycles that the clock's millisecond steps vanish in the mean.
#define TIMED_CYCLES 50000L

// Microseconds from `start` to `end`, counted in whole milliseconds. 64 bits, so a run of
// any length still gives the right figure.
int64_t elapsed_microseconds(const struct time_reading *start, const struct time_reading *end);

// The figure metror prints: the elapsed time spread over TIMED_CYCLES, truncated.
long mean_cycle_microseconds(const struct time_reading *start, const struct time_reading *end);

// Runs TIMED_CYCLES begin-programming cycles and returns the mean microseconds of one,
// truncated. The lines are taken as they are: the supply is neither switched on nor off.
long time_programming_cycles(void);

#endif
