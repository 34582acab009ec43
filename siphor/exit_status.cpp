/*
 * Turns the way a run ended into the process's exit status, a failed read in the configuration
 * area being negated.
 */
#include "siphor/exit_status.h"

#include "common/shared_statuses.h"

int siphor_exit_status(struct siphor_result result) {
  switch (result.end) {
    case SIPHOR_HELP_ANSWERED: return 0;
    case SIPHOR_START_UP_REFUSED: return start_up_exit_status(result.start_up);
    case SIPHOR_RECORD_REFUSED: return record_file_exit_status();
    case SIPHOR_FILE_IN_TWO_ROLES: return files_in_two_roles_exit_status();
    case SIPHOR_READ_FAILED: {
      int status = sequence_error_exit_status(result.read_error);
      return result.read_area == USER_AREA ? status : -status;
    }
    case SIPHOR_FILE_NOT_CREATED: return 2;
    case SIPHOR_FILE_WRITTEN: return file_result_exit_status(result.written);
  }
  // Reached only by a value outside the enumeration, since the listed ends return above.
  return 1;
}
