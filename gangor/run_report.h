// What gangor says about each run as it ends, and about all of them: the run's output on
// standard error, each line after "LPTn: ", then one line on standard output (port, device,
// checksum, serial number, outcome), in port order (a port's lines wait for the ports before
// it), or on the screen instead (gangor/screen.h); all of it also in the session log as each
// run ends; for a run that wrote no record of its own, one written into the record file in
// its place; a summary at the end.
#ifndef GANGOR_RUN_REPORT_H
#define GANGOR_RUN_REPORT_H

#include "gangor/command_line.h"
#include "gangor/port_runs.h"
#include "gangor/screen.h"
#include "gangor/store_runs.h"
#include "production/run_outcome.h"

#include <string>

struct gang_report {
  const struct gangor_request *request;
  const char *etchor;
  const struct gang *gang;
  int record_fd;             // the user's record file, or -1
  int log_fd;                // the session log, or -1
  const char *log_path;
  struct store_station *station;  // --store's, or nullptr
  bool record_failed;        // a run's line, or one of gangor's, did not reach the record file
                             // (or the store)
  bool store_unreachable;    // a run held back: the store out of reach
  bool log_failed;           // the session log took a line no more (said once)
  struct screen *screen;     // where the ports' lines go instead of standard output, or nullptr
  // The tray's:
  int ports[OUTCOME_UNKNOWN + 1][GANGOR_MAX_PORTS];  // the ports of each outcome, as they ended
  int count[OUTCOME_UNKNOWN + 1];
  bool ended[GANGOR_MAX_PORTS];         // by the run's place in the gang
  std::string held_err[GANGOR_MAX_PORTS];  // a run's lines while a port before it still runs
  std::string held_out[GANGOR_MAX_PORTS];
  int shown;                            // the runs whose lines are out
};

// A tray begins: nothing counted, nothing held.
void begin_report_tray(struct gang_report *report);

// For wait_for_runs, with the report as its context: a run ended, a line of its progress
// channel, the screen's turn.
void report_run(struct port_run *run, void *report);
void hear_run(struct port_run *run, const char *line, void *report);
int report_turn(void *report, int *write_fd);

// "3 ports: 2 programmed, 1 rejected (LPT2); output in runs.json.log" (with a screen, in the
// session log alone).
void print_summary(struct gang_report *report);

// A line of gangor's own (a refusal, the session's first line) in the session log too.
void log_line(struct gang_report *report, const char *line);

#endif
