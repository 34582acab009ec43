// What gangor says about each run as it ends (its output on standard error, a line on
// standard output: port, device, checksum, serial number, result) and about all of them.
#ifndef GANGOR_RUN_REPORT_H
#define GANGOR_RUN_REPORT_H

#include "gangor/command_line.h"
#include "gangor/port_runs.h"

struct gang_report {
  int record_fd;             // the user's record file, or -1
  const char *record_path;
  bool record_failed;        // a line could not be copied there
  int programmed;
  int failed_ports[GANGOR_MAX_PORTS];
  int failed;
};

// For wait_for_runs, with the report as its context.
void report_run(struct port_run *run, void *report);

// "3 ports: 2 programmed, 1 failed (LPT2)".
void print_summary(const struct gang_report *report);

#endif
