/*
 * Turns the way a run ended into a number, consulting the file result only when the run got as far
 * as the file.
 */
#include "numeror/exit_status.h"

int numeror_exit_status(struct numeror_result result) {
  switch (result.end) {
    case NUMEROR_HELP_ANSWERED: return 0;
    case NUMEROR_COMMAND_LINE_REFUSED: return 1;
    case NUMEROR_FILE_ENDED:
      switch (result.file) {
        case NUM_FILE_WRITTEN: return 0;
        case NUM_FILE_NOT_CREATED: return 2;
        case NUM_FILE_WRITE_FAILED: return 3;
      }
  }
  return 1;
}
