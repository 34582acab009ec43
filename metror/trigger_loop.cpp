/*
 * Repeats supply on, programming cycle, supply off; the key test follows supply_off, so a key
 * pressed mid-pass waits for the supply to drop.
 */
#include "metror/trigger_loop.h"

#include "console/keyboard.h"
#include "console/progress.h"
#include "link/device_commands.h"
#include "link/port_lines.h"

void run_trigger_loop(const struct programmer_link *link) {
  progress_activity("switching the supply as a trigger");
  set_lines_low();
  do {
    supply_on(link);
    program_cycle_ignore_errors(link, true);
    supply_off(link);
  } while (!kbhit());
  progress_end();
}
