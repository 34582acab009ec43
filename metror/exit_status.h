// How a metror run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone.
#ifndef METROR_EXIT_STATUS_H
#define METROR_EXIT_STATUS_H

#include "common/start_up.h"

enum metror_end {
  METROR_HELP_ANSWERED,
  METROR_START_UP_REFUSED,  // `start_up` tells why
  METROR_START_DECLINED,    // any key but space at the prompt
  METROR_RUN_COMPLETED,
};

struct metror_result {
  enum metror_end end;
  enum start_up_status start_up = START_UP_DONE;
};

// 1 to 3 the start-up's refusal; 2 start declined; 32, the code of the space key that
// started it, after a completed run.
int metror_exit_status(struct metror_result result);

#endif
