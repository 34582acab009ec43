#include "console/run_start.h"

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/progress.h"
#include "console/stop_line.h"
#include "platform/run_guard.h"
#include "platform/standard_descriptors.h"

namespace {

const struct run_guard_console console = {
    .restore_modes = keyboard_restore,
    .reapply_modes = keyboard_reapply,
    .end_modes = keyboard_end,
    .erase_progress = progress_erase,
    .end_progress = progress_hide,
    .end_output = console_output_end,
    .salvage_output = console_output_salvage,
    .say_stopped = say_stopped,
};

}  // namespace

void console_and_run_guard_begin(void) {
  // Before anything is opened: a closed descriptor would be taken by the next file.
  reopen_closed_standard_descriptors();
  console_output_begin();
  run_guard_begin(&console);
}
