/*
 * Times a fixed batch of programming cycles between two monotonic clock readings and reduces them
 * to a mean.
 */
#include "metror/cycle_timing.h"

#include "link/device_commands.h"
#include "link/serial_link.h"
#include "platform/clock.h"

int64_t elapsed_microseconds(int64_t start_ns, int64_t end_ns) {
  // Each reading is truncated before subtracting: 1,999,999 to 2,000,000 ns counts as a whole
  // millisecond.
  int64_t milliseconds = end_ns / 1000000 - start_ns / 1000000;
  return milliseconds * 1000;
}

long mean_cycle_microseconds(int64_t start_ns, int64_t end_ns) {
  return static_cast<long>(elapsed_microseconds(start_ns, end_ns) / TIMED_CYCLES);
}

long time_programming_cycles(const struct programmer_link *link) {
  int64_t before = monotonic_nanoseconds();
  for (long l = 0; l < TIMED_CYCLES; l++) program_cycle_whole(link);
  // Ends the last pulse; its echo does not matter here.
  send_command(link, CMD_RESET_ADDRESS);
  // Read after the reset command, so that command's time is in the figure too.
  int64_t after = monotonic_nanoseconds();
  return mean_cycle_microseconds(before, after);
}
