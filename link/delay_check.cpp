/*
 * Times a known wait three times, judges the median against a band around its nominal length, and
 * warns when it falls outside. The port must be acquired and the delay constant set before the
 * check runs, since it asks the port about its waits and times the loop with that constant.
 */
#include "link/delay_check.h"

#include <cstdio>

#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/clock.h"
#include "platform/port_interface.h"
#include "platform/port_registers.h"

// The real usec_delay, not a copy of its loop: the check sees exactly what the tools wait.
int64_t timed_check_wait(void) {
  int64_t took[3];
  for (int i = 0; i < 3; i++) {
    int64_t start = monotonic_nanoseconds();
    usec_delay(DELAY_CHECK_MICROSECONDS);
    took[i] = monotonic_nanoseconds() - start;
  }
  int64_t low = took[0] < took[1] ? took[0] : took[1];
  int64_t high = took[0] < took[1] ? took[1] : took[0];
  // The third reading is clamped between the other two, which gives the median: 2.0, 9.0 and 2.1
  // ms return 2.1.
  if (took[2] < low) return low;
  if (took[2] > high) return high;
  return took[2];
}

int judge_check_wait(int64_t nanoseconds) {
  const int64_t nominal = DELAY_CHECK_MICROSECONDS * int64_t{1000};
  // Multiplying by 100 avoids a rounding division. With a nominal 2,000,000 ns, 1.9 ms to 3 ms
  // counts as right, both ends included.
  if (nanoseconds * 100 < nominal * DELAY_CHECK_SHORT_PERCENT) return DELAY_SHORT;
  if (nanoseconds * 100 > nominal * DELAY_CHECK_LONG_PERCENT) return DELAY_LONG;
  return DELAY_RIGHT;
}

int check_delay_constant(void) {
  const struct port_interface *port = port_acquired();
  // A port without this callback is taken to need real time, so it is checked.
  if (port->waits_timed != nullptr && !port->waits_timed()) return DELAY_NOT_CHECKED;
  int64_t took = timed_check_wait();
  int verdict = judge_check_wait(took);
  double one_us = static_cast<double>(took) / (DELAY_CHECK_MICROSECONDS * 1000.0);
  if (verdict == DELAY_SHORT || verdict == DELAY_LONG)
    fprintf(stderr, "Warning - delay constant %d makes 1 us last %.2f us here: %s; find the constant with metror-calibrate\n",
            prog_loop_count, one_us,
            verdict == DELAY_SHORT ? "programming pulses will be short" : "the run will take longer than needed");
  return verdict;
}
