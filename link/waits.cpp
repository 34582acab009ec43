#include "link/waits.h"

#include "link/kept_wait.h"
#include "platform/clock.h"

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
  if (check.verdict != DELAY_SHORT) return check;
  switch (link->waits) {
    case WAITS_COUNTED:
      break;
    case WAITS_CLOCKED:
      // The clock makes up whatever the loop leaves short.
      check.verdict = DELAY_RIGHT;
      break;
  }
  return check;
}
