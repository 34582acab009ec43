#include "link/waits.h"

#include "link/clock_floor.h"
#include "platform/clock.h"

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

void choose_waits(struct programmer_link *link, enum port_waits need, enum wait_request request) {
  link->port_needs_real_time = need == PORT_WAITS_REAL_TIME;
  bool clocked = link->port_needs_real_time && request == WAITS_AS_THE_PORT_NEEDS;
  link->waits = clocked ? WAITS_CLOCKED : WAITS_COUNTED;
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

struct delay_check check_delay_constant(const struct programmer_link *link) {
  struct delay_check check = {.verdict = DELAY_NOT_CHECKED, .nanoseconds = 0};
  if (!link->port_needs_real_time) return check;
  check.nanoseconds = timed_check_wait(link);
  check.verdict = judge_check_wait(check.nanoseconds);
  // The clock makes up whatever the loop leaves short.
  if (check.verdict == DELAY_SHORT && link->waits == WAITS_CLOCKED) check.verdict = DELAY_RIGHT;
  return check;
}
