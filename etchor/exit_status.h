// How an etchor run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone.
#ifndef ETCHOR_EXIT_STATUS_H
#define ETCHOR_EXIT_STATUS_H

#include "common/sequence_result.h"
#include "common/start_up.h"
#include "hex/file_result.h"

enum etchor_end {
  ETCHOR_HELP_ANSWERED,
  ETCHOR_START_UP_REFUSED,       // `start_up` tells why
  ETCHOR_FILE_NOT_OPENED,
  ETCHOR_FILE_FAULT,             // `file` tells which
  ETCHOR_NOTHING_TO_PROGRAM,
  ETCHOR_CONFIGURATION_REFUSED,  // not valid, or code protection not confirmed
  ETCHOR_IDENTIFICATION_FAILED,  // `sequence`: the identification read lost a command, nothing programmed
  ETCHOR_FILE_TOO_BIG,           // for the identified device
  ETCHOR_PROTECT_REFUSED,        // --protect=WORD given for another word, or for no protection
  ETCHOR_DEVICE_CONFLICTS,       // the device holds words the file cannot be programmed over
  ETCHOR_DEVICE_PROTECTED,       // the device is code protected
  ETCHOR_CHECK_READ_FAILED,      // `sequence`: the read before programming failed, nothing programmed
  ETCHOR_DEVICE_HELD_THE_FILE,   // `sequence`: SEQUENCE_OK when the device, programmed already, verified
  ETCHOR_PROGRAMMING_ENDED,      // `sequence`: SEQUENCE_OK when the device was programmed
  ETCHOR_RECORD_REFUSED,         // the record file cannot be opened or written
  ETCHOR_FILE_IN_TWO_ROLES,      // the program, record and serial-number files are not three
  ETCHOR_SERIAL_REFUSED,         // the serial-number file cannot be used, or its record not here,
                                 // or not marked taken before the first pulse
  ETCHOR_NO_SERIAL_LEFT,         // every serial number is used or held by another run (or taken,
                                 // and the part holds none of them)
  ETCHOR_SERIAL_DUPLICATE,       // the part holds a serial number marked used
  ETCHOR_SERIAL_NOT_MARKED,      // after a pulse, the serial number's mark could not be written
  ETCHOR_PARENT_FD_REFUSED,      // --parent-fd names no pipe to watch
  ETCHOR_WRONG_PART,             // not the --part the job expects, or not identified
  ETCHOR_PROGRESS_FD_REFUSED,    // --progress-fd names no pipe to write to
};

struct etchor_result {
  enum etchor_end end;
  enum start_up_status start_up = START_UP_DONE;
  enum file_result file = FILE_OK;
  enum sequence_error sequence = SEQUENCE_OK;
};

// 0 programmed (or the device already held the file); 1 to 3 the start-up's refusal, 1 also
// an option it refused (--protect's WORD no number, or without CONFIG; --parent-fd's, --progress-fd's); 2 file
// not opened, 3 nothing to program, 4 configuration refused; 1 to 10 the file's fault, 9 a
// file too big; 20 --protect refused, 21 device conflicts, 22 device protected; the
// programming's failure, 2, 3, 5 or 6, in either area (6 also a failed identification or read
// of the check); 23 the record file; 24 the serial-number file (also when a record could not
// be marked, before the first pulse or after the part's end), 25 no serial number left; 26 one
// file in two roles; 27 the part holds a serial number marked used; 28 the device is not the
// part --part names. A status alone does not always tell which.
int etchor_exit_status(struct etchor_result result);

#endif
