/*
 * Turns how a run ended into its exit status; only STOROR_STORE_ENDED passes on to the second
 * switch, which reads the store's own status.
 */
#include "storor/exit_status.h"

int storor_exit_status(struct storor_result result) {
  switch (result.end) {
    case STOROR_HELP_ANSWERED: return 0;
    case STOROR_COMMAND_LINE_REFUSED: return 1;
    case STOROR_OUTPUT_FAILED: return 7;
    case STOROR_STORE_ENDED: break;
  }
  switch (result.store) {
    case STORE_OK:
    case STORE_NONE_LEFT: return 0;
    case STORE_UNREACHABLE:
    case STORE_REFUSED: return 2;
    case STORE_SCHEMA_OLDER:
    case STORE_SCHEMA_NEWER: return 3;
    case STORE_FILE_REFUSED: return 4;
    case STORE_DISK_FULL:
    case STORE_BUSY:
    case STORE_FAILED: return 5;
    case STORE_STATION_RUNNING: return 6;
  }
  // A store status with no case above counts as a fault, not as done.
  return 5;
}
