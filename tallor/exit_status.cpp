/*
 * Turns a run's end into its exit status; only a finished report looks at serial_used_twice, for 3
 * or 0.
 */
#include "tallor/exit_status.h"

int tallor_exit_status(struct tallor_result result) {
  switch (result.end) {
    case TALLOR_HELP_ANSWERED: return 0;
    case TALLOR_COMMAND_LINE_REFUSED: return 1;
    case TALLOR_SOURCE_UNREADABLE: return 2;
    case TALLOR_REPORTED: return result.serial_used_twice ? 3 : 0;
    case TALLOR_REPORT_UNWRITTEN: return 4;
  }
  return 1;
}
