#include "link/waits.h"

#include <cstdio>

#include "link/clock_floor.h"
#include "platform/clock.h"
#include "port/port_interface.h"
#include "port/port_registers.h"

static void delay_loop(const struct programmer_link *link, int16_t microseconds) {
  int32_t product = static_cast<int32_t>(microseconds) * static_cast<int32_t>(link->delay_constant);
  uint32_t count = product > 0 ? static_cast<uint32_t>(product) : 0;
  while (count != 0) {
    count--;
    null_call();
  }
}

void usec_delay(const struct programmer_link *link, int16_t microseconds) {
  if (link->waits != WAITS_CLOCKED) {
    delay_loop(link, microseconds);
    return;
  }
  // From the wait's own start: it follows the access it times at once, and a reference taken
  // earlier would let two waits in a row overlap.
  int64_t start = monotonic_nanoseconds();
  delay_loop(link, microseconds);
  if (microseconds > 0) hold_until_elapsed(start, int64_t{microseconds} * 1000);
}

enum wait_policy wait_policy_of_port(void) {
  const struct port_interface *port = port_acquired();
  bool timed = port->waits_timed == nullptr || port->waits_timed();
  return timed ? WAITS_CLOCKED : WAITS_COUNTED;
}

// The loop every wait runs, not a copy of it: the check sees what the constant makes of a
// wait. The clock's part is left out: it cannot make a wait short, and what it adds beyond
// the nominal time is the scheduler's, not the constant's.
int64_t timed_check_wait(const struct programmer_link *link) {
  int64_t took[3];
  for (int i = 0; i < 3; i++) {
    int64_t start = monotonic_nanoseconds();
    delay_loop(link, DELAY_CHECK_MICROSECONDS);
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
  if (wait_policy_of_port() == WAITS_COUNTED) return DELAY_NOT_CHECKED;
  int64_t took = timed_check_wait(link);
  enum delay_verdict verdict = judge_check_wait(took);
  // The clock makes up whatever the loop leaves short.
  if (verdict == DELAY_SHORT && link->waits == WAITS_CLOCKED) verdict = DELAY_RIGHT;
  double one_us = static_cast<double>(took) / (DELAY_CHECK_MICROSECONDS * 1000.0);
  if (verdict == DELAY_RIGHT) return verdict;
  const char *outcome = verdict == DELAY_SHORT ? "programming pulses will be short" : "the run will take longer than needed";
  // Only the loop can make a clocked wait long, and 0 leaves it to the clock.
  const char *advice = link->waits == WAITS_CLOCKED ? "use 0 to let the clock time every wait"
                                                    : "find the constant with metror-calibrate";
  fprintf(stderr, "Warning - delay constant %d makes 1 us last %.2f us here: %s; %s\n", link->delay_constant, one_us,
          outcome, advice);
  return verdict;
}
