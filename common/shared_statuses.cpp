#include "common/shared_statuses.h"

int start_up_exit_status(enum start_up_status status) {
  switch (status) {
    case START_UP_DONE: return 0;
    case START_UP_BAD_ARGUMENTS: return 1;
    case START_UP_BAD_KEYWORD: return 2;
    case START_UP_NO_PORT: return 3;
  }
  // With no default label above, a compiler can warn of an enumerator left without a case.
  return 1;
}

int file_result_exit_status(enum file_result result) {
  switch (result) {
    case FILE_OK: return 0;
    case FILE_READ_ERROR: return 1;
    case NO_START_CODE: return 2;
    case LINE_TOO_SHORT: return 3;
    case EOF_RECORD_LENGTH: return 4;
    case DATA_RECORD_LENGTH: return 5;
    case DATA_CHECKSUM: return 6;
    case EOF_CHECKSUM: return 7;
    case UNKNOWN_RECORD: return 8;
    case ADDRESS_OUT_OF_RANGE: return 9;
    case NON_HEX_CHARACTER: return 10;
    case FILE_WRITE_ERROR: return 11;
  }
  return 1;
}

int record_file_exit_status(void) { return 23; }

int files_in_two_roles_exit_status(void) { return 26; }

int sequence_error_exit_status(enum sequence_error error) {
  switch (error) {
    case SEQUENCE_OK: return 0;
    case NO_DATA_TO_PROGRAM: return 1;
    case REPROGRAM_LOOP_EXCEEDED: return 2;
    case VERIFY_FAILED: return 3;
    case USER_ABORT: return 5;
    case TRANSMISSION_ERROR: return 6;
  }
  // An unlisted value shares 6 with TRANSMISSION_ERROR, where the other two switches fall back to
  // 1.
  return 6;
}
