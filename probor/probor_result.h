// How a probor run ended: what each subcommand's check found, or what stopped the run before
// it. main maps it to the exit status (probor/exit_status.h).
#ifndef PROBOR_PROBOR_RESULT_H
#define PROBOR_PROBOR_RESULT_H

#include "common/start_up.h"
#include "hex/file_result.h"

enum probor_end {
  PROBOR_HELP_ANSWERED,
  PROBOR_NO_SUBCOMMAND,       // the usage printed
  PROBOR_START_UP_REFUSED,    // `start_up` tells why
  PROBOR_RECORD_REFUSED,      // the record file cannot be opened or written
  PROBOR_FILE_IN_TWO_ROLES,   // verify: the file is the record file or one the virtual programmer keeps
  PROBOR_CHECKED,             // read, blank, holds the file, lines tested
  PROBOR_DIFFERS,             // blank: programmed words; verify: differences
  PROBOR_FILE_NOT_OPENED,     // verify
  PROBOR_FILE_FAULT,          // verify: `file` tells which
  PROBOR_NOTHING_TO_COMPARE,  // verify: the file holds no word
  PROBOR_READ_FAILED,
  PROBOR_FILE_TOO_BIG,        // verify: beyond the identified device's memory
  PROBOR_CODE_PROTECTED,      // verify: the program memory reads back scrambled
  PROBOR_LINES_STOPPED,       // no key, or another key than 'y', at the question
  PROBOR_WRONG_PART,          // verify: not the type --part names
};

struct probor_result {
  enum probor_end end;
  enum start_up_status start_up = START_UP_DONE;
  enum file_result file = FILE_OK;
};

#endif
