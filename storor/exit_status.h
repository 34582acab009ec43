// How a storor run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone.
#ifndef STOROR_EXIT_STATUS_H
#define STOROR_EXIT_STATUS_H

#include "production/store.h"

enum storor_end {
  STOROR_HELP_ANSWERED,
  STOROR_COMMAND_LINE_REFUSED,
  STOROR_STORE_ENDED,    // `store` tells how
  STOROR_OUTPUT_FAILED,  // export: standard output could not be written
};

struct storor_result {
  enum storor_end end;
  enum store_status store = STORE_OK;
};

// 0 done; 1 the command line refused; 2 the store could not be opened or reached; 3 its
// schema is older (init migrates it) or newer than this storor; 4 the serial-number file
// cannot be loaded; 5 the store refused the change (a full disk, conflicts retried to the
// bound, any other fault): nothing was changed; 6 release: the station is still running;
// 7 export: standard output could not be written.
int storor_exit_status(struct storor_result result);

#endif
