// Writing a serial-number file: one data record per part, none marked used.
#ifndef NUMEROR_NUM_FILE_H
#define NUMEROR_NUM_FILE_H

#include <cstddef>

#include "numeror/command_line.h"

enum num_file_result {
  NUM_FILE_WRITTEN,
  NUM_FILE_NOT_CREATED,  // exists, or cannot be made: `why`
  NUM_FILE_WRITE_FAILED, // `why`; what was written is removed
};

// Makes the file (never over an existing one: its marks are what keeps a number from being
// given twice), writes every record and syncs it.
enum num_file_result write_num_file(const struct numeror_request *request, char *why, size_t why_size);

#endif
