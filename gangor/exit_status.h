// How a gangor run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone. A run that a signal ends ends by that signal instead.
#ifndef GANGOR_EXIT_STATUS_H
#define GANGOR_EXIT_STATUS_H

enum gangor_end {
  GANGOR_HELP_ANSWERED,
  GANGOR_ALL_RAN,              // `failed` parts did not program, of every port's run
  GANGOR_COMMAND_LINE_REFUSED,
  GANGOR_NOT_STARTED,          // no etchor to run, or no private directory
  GANGOR_RECORD_REFUSED,       // the record file cannot be opened, or a line not written
};

struct gangor_result {
  enum gangor_end end;
  int failed = 0;
};

// 0 every part programmed and verified; 1 to 3 that many ports' parts did not; 4 the
// command line refused; 5 the runs could not be started; 23 the record file.
int gangor_exit_status(struct gangor_result result);

#endif
