/*
 * Turns the way a run ended into the process's exit status, with fixed numbers for some endings
 * and the shared status functions for the rest.
 */
#include "probor/exit_status.h"

#include "common/shared_statuses.h"

int probor_exit_status(struct probor_result result) {
  switch (result.end) {
    case PROBOR_HELP_ANSWERED: return 0;
    case PROBOR_NO_SUBCOMMAND: return start_up_exit_status(START_UP_BAD_ARGUMENTS);
    case PROBOR_START_UP_REFUSED: return start_up_exit_status(result.start_up);
    case PROBOR_RECORD_REFUSED: return record_file_exit_status();
    case PROBOR_FILE_IN_TWO_ROLES: return files_in_two_roles_exit_status();
    case PROBOR_CHECKED: return 0;
    case PROBOR_DIFFERS: return 1;
    case PROBOR_FILE_NOT_OPENED: return 2;
    case PROBOR_FILE_FAULT: return file_result_exit_status(result.file);
    case PROBOR_NOTHING_TO_COMPARE: return 3;
    case PROBOR_READ_FAILED: return sequence_error_exit_status(TRANSMISSION_ERROR);
    // Gives the same status as a file fault of ADDRESS_OUT_OF_RANGE.
    case PROBOR_FILE_TOO_BIG: return file_result_exit_status(ADDRESS_OUT_OF_RANGE);
    case PROBOR_CODE_PROTECTED: return 12;
    case PROBOR_LINES_STOPPED: return 4;
    case PROBOR_WRONG_PART: return 28;
  }
  // Reached only by a value outside the enum: without a default, compilers can warn when a new
  // probor_end has no case.
  return 1;
}
