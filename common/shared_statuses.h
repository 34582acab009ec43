// The exit statuses the tools give alike for the results they share: the start-up's, a HEX
// file routine's, a device sequence's. A status alone therefore does not always tell which
// check failed. Each tool's exit_status.cpp, the one place its statuses are decided, maps
// those results through these.
#ifndef COMMON_SHARED_STATUSES_H
#define COMMON_SHARED_STATUSES_H

#include "common/sequence_result.h"
#include "common/start_up.h"
#include "hex/file_result.h"

// 1 to 3; 0 for START_UP_DONE.
int start_up_exit_status(enum start_up_status status);
// 1 to 11; 0 for FILE_OK.
int file_result_exit_status(enum file_result result);
// 1, 2, 3, 5 or 6, the same in either area; 0 for SEQUENCE_OK.
int sequence_error_exit_status(enum sequence_error error);
// 23: the record file (--record, PIC17_RECORD) cannot be opened or written.
int record_file_exit_status(void);
// 26: one file named in two roles (the record file and the program file, say).
int files_in_two_roles_exit_status(void);

#endif
