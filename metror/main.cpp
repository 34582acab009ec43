// metror: helps choose the delay constant, by timing programming cycles (AUTO) or by giving
// an oscilloscope a repeating supply pulse to trigger on.
#include <cstdio>

#include "link/delay_check.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "link/unanswered_prompt.h"
#include "metror/command_line.h"
#include "metror/cycle_timing.h"
#include "metror/exit_status.h"
#include "metror/start_prompt.h"
#include "metror/trigger_loop.h"
#include "platform/keyboard.h"
#include "platform/run_guard.h"

int main(int argc, char *argv[]) {
  platform_begin();
  keyboard_begin();
  int i = start_up(argc, argv, &metror_command_line);
  if (i != 0) return i;

  printf("%s", METROR_START_PROMPT);
  // A key typed ahead is the answer; only what follows it is drained.
  i = getch();
  note_if_no_key(i, "did not start");
  if (i != ' ') return METROR_START_DECLINED;
  drain_keyboard();

  if (auto_config) {
    printf("Calculating loop count. Please wait...\n");
    long usecs = time_programming_cycles();
    printf("Each loop took %ld usec\n", usecs);
  } else {
    // Only the trigger loop powers the device; the timing run is itself the measurement.
    check_delay_constant();
    printf("Trigger on Vprog, hit any key to stop\n");
    run_trigger_loop();
    drain_keyboard();
  }
  set_lines_low();
  return METROR_RUN_COMPLETED;
}
