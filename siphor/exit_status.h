// siphor's exit statuses. 1 to 3 also come from the start-up (common/start_up.h), 2 shared
// with a rejected keyword. A failed read ends with 6 in the user area, -6 in the
// configuration area or at the identification word, which the system passes on as its low
// 8 bits, 250.
#ifndef SIPHOR_EXIT_STATUS_H
#define SIPHOR_EXIT_STATUS_H

#include "common/sequence_result.h"
#include "hex/file_result.h"

enum {
  SIPHOR_READ_AND_WRITTEN = 0,
  SIPHOR_CANNOT_CREATE_FILE = 2,
  SIPHOR_READ_FAILED = TRANSMISSION_ERROR,                // 6
  SIPHOR_CONFIG_READ_FAILED = -TRANSMISSION_ERROR,        // -6, seen as 250
  SIPHOR_WRITE_ERROR = FILE_WRITE_ERROR,                  // 11
};

#endif
