// usec_delay_timer CONSTANT [CALLS]: how long usec_delay(link, 100) really lasts at a delay
// constant, the mean over CALLS calls (10000: a second at the right constant) of the
// thread's processor time, which is the real time of a busy wait that nobody interrupts:
// other programs taking turns on the processor do not lengthen it. Prints microseconds.
// Used by the calibration test; links the tools' own delay loop.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "link/waits.h"

static double thread_ns(void) {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

int main(int argc, char *argv[]) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: usec_delay_timer CONSTANT [CALLS]\n");
    return 1;
  }
  struct programmer_link link = {
      .delay_constant = static_cast<int16_t>(atoi(argv[1])), .waits = WAITS_COUNTED, .port_needs_real_time = false};
  long calls = argc == 3 ? atol(argv[2]) : 10000;
  if (link.delay_constant <= 0 || calls <= 0) {
    fprintf(stderr, "usec_delay_timer: the constant and the number of calls must be positive\n");
    return 1;
  }
  double start = thread_ns();
  for (long i = 0; i < calls; i++) usec_delay(&link, 100);
  printf("%.3f\n", (thread_ns() - start) / static_cast<double>(calls) / 1000.0);
  return 0;
}
