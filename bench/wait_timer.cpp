// A usec_delay of its own, linked in place of link/usec_delay.cpp: it times every wait the
// tool makes, running the same kept wait (link/kept_wait.h), and reports on standard error
// when the tool ends: "waited: N", the microseconds of all its waits, without the register
// accesses between them, and "pulse: N", the mean nanoseconds of its usec_delay(100), the
// programming pulse. Each call's clock reading is part of what it adds; a run at delay 0
// gives that alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link/kept_wait.h"
#include "platform/clock.h"

namespace {

int64_t waited_ns = 0;
int64_t pulse_ns = 0;
long pulses = 0;

void report() {
  fprintf(stderr, "waited: %.0f\npulse: %.1f\n", static_cast<double>(waited_ns) / 1000,
          pulses == 0 ? 0.0 : static_cast<double>(pulse_ns) / static_cast<double>(pulses));
}

const int registered = atexit(report);

}  // namespace

void usec_delay(const struct programmer_link *link, int16_t microseconds) {
  int64_t start = monotonic_nanoseconds();
  keep_wait(link, microseconds);
  int64_t took = monotonic_nanoseconds() - start;
  waited_ns += took;
  if (microseconds == 100) {
    pulse_ns += took;
    pulses++;
  }
}
