/*
 * Measures the link's delay constant with check_delay_constant and turns a short or long verdict
 * into one warning line; any other verdict returns silently. The caller gets the check back either
 * way.
 */
#include "common/delay_warning.h"

#include <cstdio>

struct delay_check warn_about_delay_constant(const struct programmer_link *link) {
  struct delay_check check = check_delay_constant(link);
  if (check.verdict != DELAY_SHORT && check.verdict != DELAY_LONG) return check;
  // Measured time over nominal time, both in nanoseconds: 1.00 is exact, and 0.50 means each wait
  // lasts half of what was asked.
  double one_us = static_cast<double>(check.nanoseconds) / (DELAY_CHECK_MICROSECONDS * 1000.0);
  const char *outcome =
      check.verdict == DELAY_SHORT ? "programming pulses will be short" : "the run will take longer than needed";
  const char *advice = "";
  switch (link->waits) {
    case WAITS_COUNTED:
      advice = "find the constant with metror-calibrate";
      break;
    case WAITS_CLOCKED:
      // Only the loop can make a clocked wait long, and 0 leaves it to the clock.
      advice = "use 0 to let the clock time every wait";
      break;
  }
  fprintf(stderr, "Warning - delay constant %d makes 1 us last %.2f us here: %s; %s\n", link->delay_constant, one_us,
          outcome, advice);
  return check;
}
