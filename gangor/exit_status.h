// How a gangor run ended, and the exit status that says what the tray needs: decided in
// exit_status.cpp alone, and called by main alone. A run that a signal ends ends by that
// signal instead, once every port's run has ended.
#ifndef GANGOR_EXIT_STATUS_H
#define GANGOR_EXIT_STATUS_H

enum gangor_end {
  GANGOR_HELP_ANSWERED,
  GANGOR_ALL_RAN,              // every port's run ended: the counts say how
  GANGOR_COMMAND_LINE_REFUSED, // also one file named in two roles
  GANGOR_NOT_STARTED,          // no etchor to run, or no session log
  GANGOR_RECORD_REFUSED,       // the record file cannot be opened
  GANGOR_JOB_REFUSED,          // the job file, or a value in it; also its files in two roles
  GANGOR_JOB_CHECKED,          // --check: the job can run
  GANGOR_STORE_UNREACHABLE,    // --store: no server answered at the start
  GANGOR_STORE_REFUSED,        // --store: not a store that can be used, or no station files for it
};

struct gangor_result {
  enum gangor_end end;
  int rejected = 0;        // parts to set aside
  int untouched = 0;       // parts refused before any pulse: the set-up is at fault
  int run_again = 0;       // link faults, interrupted runs and runs of unknown outcome
  bool record_failed = false;      // also a record the store did not take, or a number it
                                   // found in another part
  bool store_unreachable = false;  // a part not started: the store went out of reach
};

// 0 every part programmed; 1 to 3 that many parts rejected, the others programmed; 4 the
// command line refused; 5 no run started; 6 a part to run again (a link fault, a run
// interrupted, an outcome unknown), none untouched; 7 a part refused untouched by a set-up
// error (its file, its port, the serial numbers, ...); 8 the job file refused; 9 the store
// out of reach, at the start (nothing started) or for a part's number; 10 the store refused at
// the start; 23 the record file refused at the start, or a record not written (to it, or into
// the store). Of several, the later in that list.
int gangor_exit_status(struct gangor_result result);

#endif
