// The timing run: how long one programming cycle takes with the current delay constant.
#ifndef METROR_CYCLE_TIMING_H
#define METROR_CYCLE_TIMING_H

#include <cstdint>

#include "link/programmer_link.h"

// Enough cycles that the clock's millisecond steps vanish in the mean.
#define TIMED_CYCLES 50000L

// Microseconds from the clock reading `start_ns` to `end_ns`, each counted in whole
// milliseconds as the figure has always been. 64 bits, so a run of any length still gives
// the right figure.
int64_t elapsed_microseconds(int64_t start_ns, int64_t end_ns);

// The figure metror prints: the elapsed time spread over TIMED_CYCLES, truncated.
long mean_cycle_microseconds(int64_t start_ns, int64_t end_ns);

// What one timed cycle holds on any programmer state: 8 bits of 3 us and the 100 us pulse;
// two reads to start the transfer and 4 accesses per bit.
#define CYCLE_WAIT_MICROSECONDS 124
#define CYCLE_REGISTER_ACCESSES 34

// Runs TIMED_CYCLES whole begin-programming cycles and returns the mean microseconds of
// one, truncated. The lines are taken as they are: the supply is neither switched on nor off.
long time_programming_cycles(const struct programmer_link *link);

#endif
