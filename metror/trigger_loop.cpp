#include "metror/trigger_loop.h"

#include "console/keyboard.h"
#include "link/device_commands.h"
#include "link/port_lines.h"

void run_trigger_loop(const struct programmer_link *link) {
  set_lines_low();
  do {
    supply_on(link);
    program_cycle_ignore_errors(link, true);
    supply_off(link);
  } while (!kbhit());
}
