// The one clock the tools read: monotonic, so that a change of the wall clock during a run
// cannot bend a measurement.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <cstdint>

// Nanoseconds from an arbitrary start.
int64_t monotonic_nanoseconds(void);

#endif
