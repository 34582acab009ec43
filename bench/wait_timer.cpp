// Times every usec_delay call the tool makes from outside link/waits.cpp (linked with
// --wrap for its symbol, _Z10usec_delayPK15programmer_links: usec_delay(const programmer_link *, short)) and reports on standard error
// when the tool ends: "waited: N", the microseconds of all its waits, without the register
// accesses between them, and "pulse: N", the mean nanoseconds of its usec_delay(100), the
// programming pulse. Each call's clock reading is part of what it adds; a run at delay 0
// gives that alone.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct programmer_link;
extern "C" void __real__Z10usec_delayPK15programmer_links(const programmer_link *link, int16_t microseconds);
extern "C" void __wrap__Z10usec_delayPK15programmer_links(const programmer_link *link, int16_t microseconds);

namespace {

int64_t waited_ns = 0;
int64_t pulse_ns = 0;
long pulses = 0;

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void report() {
  fprintf(stderr, "waited: %.0f\npulse: %.1f\n", static_cast<double>(waited_ns) / 1000,
          pulses == 0 ? 0.0 : static_cast<double>(pulse_ns) / static_cast<double>(pulses));
}

const int registered = atexit(report);

}  // namespace

void __wrap__Z10usec_delayPK15programmer_links(const programmer_link *link, int16_t microseconds) {
  int64_t start = now_ns();
  __real__Z10usec_delayPK15programmer_links(link, microseconds);
  int64_t took = now_ns() - start;
  waited_ns += took;
  if (microseconds == 100) {
    pulse_ns += took;
    pulses++;
  }
}
