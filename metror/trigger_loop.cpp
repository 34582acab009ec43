#include "metror/trigger_loop.h"

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "platform/keyboard.h"

void run_trigger_loop(void) {
  set_lines_low();
  do {
    v_prog(1);
    program_cycle_ignore_errors(1);
    v_prog(0);
  } while (!kbhit());
}
