// How a tallor run ended, and the exit status that says so: decided in exit_status.cpp
// alone, and called by main alone.
#ifndef TALLOR_EXIT_STATUS_H
#define TALLOR_EXIT_STATUS_H

enum tallor_end {
  TALLOR_HELP_ANSWERED,
  TALLOR_COMMAND_LINE_REFUSED,
  TALLOR_SOURCE_UNREADABLE,  // a record file could not be opened or read: no report
  TALLOR_REPORTED,           // `serial_used_twice` says whether the report found that fault
  TALLOR_REPORT_UNWRITTEN,   // standard output did not take the report
};

struct tallor_result {
  enum tallor_end end;
  bool serial_used_twice = false;
};

// 0 the report written, no serial number in two parts; 1 the command line refused; 2 a record
// file unreadable; 3 the report written, and a serial number was used more than once; 4 the
// report could not be written.
int tallor_exit_status(struct tallor_result result);

#endif
