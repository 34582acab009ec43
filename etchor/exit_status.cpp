/*
 * Turns the end of a run into one number: some ends have a fixed status, the others pass the
 * member of `result` that belongs to them to a shared function.
 */
#include "etchor/exit_status.h"

#include "common/shared_statuses.h"

int etchor_exit_status(struct etchor_result result) {
  switch (result.end) {
    case ETCHOR_HELP_ANSWERED: return 0;
    case ETCHOR_START_UP_REFUSED: return start_up_exit_status(result.start_up);
    case ETCHOR_PARENT_FD_REFUSED:
    case ETCHOR_PROGRESS_FD_REFUSED: return start_up_exit_status(START_UP_BAD_ARGUMENTS);
    case ETCHOR_FILE_NOT_OPENED: return 2;
    case ETCHOR_FILE_FAULT: return file_result_exit_status(result.file);
    case ETCHOR_NOTHING_TO_PROGRAM: return 3;
    case ETCHOR_CONFIGURATION_REFUSED: return 4;
    // Shares the status of an address out of range in the file.
    case ETCHOR_FILE_TOO_BIG: return file_result_exit_status(ADDRESS_OUT_OF_RANGE);
    case ETCHOR_PROTECT_REFUSED: return 20;
    case ETCHOR_DEVICE_CONFLICTS: return 21;
    case ETCHOR_DEVICE_PROTECTED: return 22;
    case ETCHOR_IDENTIFICATION_FAILED:
    case ETCHOR_CHECK_READ_FAILED:
    case ETCHOR_DEVICE_HELD_THE_FILE:
    // A programmed part and one that held the file both arrive here, so success depends on
    // `sequence`, not on `end`.
    case ETCHOR_PROGRAMMING_ENDED: return sequence_error_exit_status(result.sequence);
    case ETCHOR_RECORD_REFUSED: return record_file_exit_status();
    case ETCHOR_FILE_IN_TWO_ROLES: return files_in_two_roles_exit_status();
    case ETCHOR_SERIAL_REFUSED: return 24;
    case ETCHOR_NO_SERIAL_LEFT: return 25;
    case ETCHOR_SERIAL_NOT_MARKED: return 24;
    case ETCHOR_SERIAL_DUPLICATE: return 27;
    case ETCHOR_WRONG_PART: return 28;
  }
  // For a value outside the enum, so that it cannot pass for success.
  return 1;
}
