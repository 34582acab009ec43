#include "link/clock_floor.h"

#include "platform/clock.h"

// A busy wait: the waits are tens of microseconds, far below what a sleep can keep, and the
// supply is on through all of them.
void hold_until_elapsed(int64_t start, int64_t nanoseconds) {
  while (monotonic_nanoseconds() - start < nanoseconds) {
  }
}
