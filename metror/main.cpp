// metror: helps choose the delay constant, by timing programming cycles (AUTO) or by giving
// an oscilloscope a repeating supply pulse to trigger on.
#include <cstdio>

#include "common/delay_warning.h"
#include "common/start_up.h"
#include "common/unanswered_prompt.h"
#include "console/keyboard.h"
#include "console/run_start.h"
#include "link/port_lines.h"
#include "metror/command_line.h"
#include "metror/cycle_timing.h"
#include "metror/exit_status.h"
#include "metror/start_prompt.h"
#include "metror/trigger_loop.h"

int main(int argc, char *argv[]) {
  // Static: the run guard powers down through the link after main has returned.
  static struct programmer_link link;
  console_and_run_guard_begin();
  if (answer_help_request(argc, argv, &metror_help)) return metror_exit_status({.end = METROR_HELP_ANSWERED});
  keyboard_begin();
  bool timing_run = false;
  enum start_up_status started = start_up(argc, argv, &metror_command_line, &link, &timing_run);
  if (started != START_UP_DONE) return metror_exit_status({.end = METROR_START_UP_REFUSED, .start_up = started});

  printf("%s", METROR_START_PROMPT);
  // A key typed ahead is the answer; only what follows it is drained.
  int key = getch();
  note_if_no_key(key, "did not start");
  if (key != ' ') return metror_exit_status({.end = METROR_START_DECLINED});
  drain_keyboard();

  if (timing_run) {
    printf("Calculating loop count. Please wait...\n");
    long usecs = time_programming_cycles(&link);
    printf("Each loop took %ld usec\n", usecs);
  } else {
    // Only the trigger loop powers the device; the timing run is itself the measurement.
    warn_about_delay_constant(&link);
    printf("Trigger on Vprog, hit any key to stop\n");
    run_trigger_loop(&link);
    drain_keyboard();
  }
  set_lines_low();
  return metror_exit_status({.end = METROR_RUN_COMPLETED});
}
