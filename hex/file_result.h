// What the HEX file routines report: FILE_OK, or the first fault found. The numbers are the
// reader's fault codes, as its tests count them; the texts (common/messages.h) and the tools'
// exit statuses (each tool's exit_status.cpp) are looked up by the enumerator.
#ifndef HEX_FILE_RESULT_H
#define HEX_FILE_RESULT_H

enum file_result {
  FILE_OK = 0,
  FILE_READ_ERROR = 1,
  NO_START_CODE = 2,
  LINE_TOO_SHORT = 3,
  EOF_RECORD_LENGTH = 4,
  DATA_RECORD_LENGTH = 5,
  DATA_CHECKSUM = 6,
  EOF_CHECKSUM = 7,
  UNKNOWN_RECORD = 8,
  ADDRESS_OUT_OF_RANGE = 9,
  NON_HEX_CHARACTER = 10,
  FILE_WRITE_ERROR = 11,
};

#endif
