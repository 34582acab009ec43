// probor's exit statuses. 1 to 3 also come from the start-up (common/start_up.h), and verify
// ends with the HEX reader's file error (1 to 10, hex/file_result.h) as etchor does, so a
// status alone does not always tell which check failed.
#ifndef PROBOR_EXIT_STATUS_H
#define PROBOR_EXIT_STATUS_H

#include "common/sequence_result.h"
#include "hex/file_result.h"

enum {
  PROBOR_OK = 0,                               // read, blank, holds the file, lines tested
  PROBOR_DIFFERS = 1,                          // blank: programmed words; verify: differences
  PROBOR_CANNOT_OPEN_FILE = 2,
  PROBOR_NOTHING_TO_COMPARE = 3,               // verify: the file holds no word
  PROBOR_LINES_STOPPED = 4,                    // no key, or another key than 'y', at the question
  PROBOR_READ_FAILED = TRANSMISSION_ERROR,     // 6
  PROBOR_FILE_TOO_BIG = ADDRESS_OUT_OF_RANGE,  // 9: beyond the identified device's memory
  PROBOR_CODE_PROTECTED = 12,                  // verify: the program memory reads back scrambled
};

#endif
