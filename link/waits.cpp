#include "link/waits.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/port_interface.h"
#include "platform/port_registers.h"

void usec_delay(const struct programmer_link *link, int16_t microseconds) {
  int32_t product = static_cast<int32_t>(microseconds) * static_cast<int32_t>(link->delay_constant);
  uint32_t count = product > 0 ? static_cast<uint32_t>(product) : 0;
  while (count != 0) {
    count--;
    null_call();
  }
}

// The real usec_delay, not a copy of its loop: the check sees exactly what the tools wait.
int64_t timed_check_wait(const struct programmer_link *link) {
  int64_t took[3];
  for (int i = 0; i < 3; i++) {
    int64_t start = monotonic_nanoseconds();
    usec_delay(link, DELAY_CHECK_MICROSECONDS);
    took[i] = monotonic_nanoseconds() - start;
  }
  int64_t low = took[0] < took[1] ? took[0] : took[1];
  int64_t high = took[0] < took[1] ? took[1] : took[0];
  if (took[2] < low) return low;
  if (took[2] > high) return high;
  return took[2];
}

enum delay_verdict judge_check_wait(int64_t nanoseconds) {
  const int64_t nominal = DELAY_CHECK_MICROSECONDS * int64_t{1000};
  if (nanoseconds * 100 < nominal * DELAY_CHECK_SHORT_PERCENT) return DELAY_SHORT;
  if (nanoseconds * 100 > nominal * DELAY_CHECK_LONG_PERCENT) return DELAY_LONG;
  return DELAY_RIGHT;
}

enum delay_verdict check_delay_constant(const struct programmer_link *link) {
  const struct port_interface *port = port_acquired();
  if (port->waits_timed != nullptr && !port->waits_timed()) return DELAY_NOT_CHECKED;
  int64_t took = timed_check_wait(link);
  enum delay_verdict verdict = judge_check_wait(took);
  double one_us = static_cast<double>(took) / (DELAY_CHECK_MICROSECONDS * 1000.0);
  if (verdict == DELAY_SHORT || verdict == DELAY_LONG)
    fprintf(stderr, "Warning - delay constant %d makes 1 us last %.2f us here: %s; find the constant with metror-calibrate\n",
            link->delay_constant, one_us,
            verdict == DELAY_SHORT ? "programming pulses will be short" : "the run will take longer than needed");
  return verdict;
}
