// etchor's exit statuses. The numbers are shared, so a status alone does not tell which
// check failed: 1 to 3 also come from the start-up (common/start_up.h), 1 to 10 are the HEX
// reader's file errors (hex/file_result.h), and 2, 3, 5 and 6 the programming sequence's
// errors in either area (common/sequence_result.h).
#ifndef ETCHOR_EXIT_STATUS_H
#define ETCHOR_EXIT_STATUS_H

enum {
  ETCHOR_PROGRAMMED = 0,
  ETCHOR_CANNOT_OPEN_FILE = 2,
  ETCHOR_NOTHING_TO_PROGRAM = 3,
  ETCHOR_CONFIGURATION_REFUSED = 4,  // not valid, or code protection not confirmed
};

#endif
