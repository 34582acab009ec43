/*
 * Maps how a run ended to its exit status, looking at the file or release result only when the end
 * says that one applies. A value that no case matches falls through to 1.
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
      return 1;
    case NUMEROR_RELEASE_ENDED:
      switch (result.release) {
        case RELEASED: return 0;
        case RELEASE_FILE_REFUSED: return 2;
        case RELEASE_NOT_MARKED: return 3;
        case RELEASE_NOT_TAKEN: return 4;
      }
  }
  return 1;
}
