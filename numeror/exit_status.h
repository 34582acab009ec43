// How a numeror run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone.
#ifndef NUMEROR_EXIT_STATUS_H
#define NUMEROR_EXIT_STATUS_H

#include "numeror/num_file.h"
#include "numeror/release.h"

enum numeror_end {
  NUMEROR_HELP_ANSWERED,
  NUMEROR_COMMAND_LINE_REFUSED,
  NUMEROR_FILE_ENDED,     // `file` tells how
  NUMEROR_RELEASE_ENDED,  // --release: `release` tells how
};

struct numeror_result {
  enum numeror_end end;
  enum num_file_result file = NUM_FILE_WRITTEN;
  enum release_result release = RELEASED;
};

// 0 written (or released); 1 the command line refused; 2 the file not created (it exists, or
// cannot be made), or the file to release in cannot be used; 3 a write failed (nothing left
// behind), or a mark could not be written; 4 a number to release is not taken (nothing
// released).
int numeror_exit_status(struct numeror_result result);

#endif
