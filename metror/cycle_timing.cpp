#include "metror/cycle_timing.h"

#include "link/device_commands.h"
#include "link/serial_link.h"

int64_t elapsed_microseconds(const struct time_reading *start, const struct time_reading *end) {
  int64_t milliseconds = (static_cast<int64_t>(end->time) - start->time) * 1000;
  milliseconds = milliseconds - start->millitm + end->millitm;
  return milliseconds * 1000;
}

long mean_cycle_microseconds(const struct time_reading *start, const struct time_reading *end) {
  return static_cast<long>(elapsed_microseconds(start, end) / TIMED_CYCLES);
}

long time_programming_cycles(void) {
  struct time_reading before;
  struct time_reading after;
  read_clock(&before);
  for (long l = 0; l < TIMED_CYCLES; l++) program_cycle_whole();
  // Ends the last pulse; its echo does not matter here.
  send_command(CMD_RESET_ADDRESS);
  read_clock(&after);
  return mean_cycle_microseconds(&before, &after);
}
