// How a siphor run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone.
#ifndef SIPHOR_EXIT_STATUS_H
#define SIPHOR_EXIT_STATUS_H

#include "common/sequence_result.h"
#include "common/start_up.h"
#include "hex/file_result.h"

enum siphor_end {
  SIPHOR_HELP_ANSWERED,
  SIPHOR_START_UP_REFUSED,  // `start_up` tells why
  SIPHOR_RECORD_REFUSED,    // the record file cannot be opened or written
  SIPHOR_FILE_IN_TWO_ROLES, // the file to write is the record file too
  SIPHOR_READ_FAILED,       // `read_error` in `read_area`
  SIPHOR_FILE_NOT_CREATED,
  SIPHOR_FILE_WRITTEN,      // `written`: FILE_OK, or FILE_WRITE_ERROR
};

struct siphor_result {
  enum siphor_end end;
  enum start_up_status start_up = START_UP_DONE;
  enum sequence_error read_error = SEQUENCE_OK;
  enum device_area read_area = USER_AREA;
  enum file_result written = FILE_OK;
};

// 0 read and written; 1 to 3 the start-up's refusal, 2 also a file not created; a failed
// read 6 in the user area, -6 in the configuration area or at the identification word,
// which the system passes on as its low 8 bits, 250; 11 a write error; 23 the record file; 26 the file is the record file too.
int siphor_exit_status(struct siphor_result result);

#endif
