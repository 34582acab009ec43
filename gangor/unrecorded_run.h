// The record gangor writes into the record file for a run that wrote none of its own (killed
// with SIGKILL, crashed, or never started), so that the file has a line for every part: the
// members of pic17-record(5), filled with what gangor knows.
#ifndef GANGOR_UNRECORDED_RUN_H
#define GANGOR_UNRECORDED_RUN_H

#include <cstdint>
#include <string>

#include "gangor/command_line.h"
#include "gangor/port_runs.h"
#include "gangor/run_verdict.h"

// One JSON object on one line, without its line end: the port, the file, the serial number
// the run's output says it took from `serial_path` (its state as the file's mark for it now
// says: "used", "left for the next part", or "taken" for any other mark), the status as a
// shell shows it (127 for a run that never started, 128 + the signal for one gangor did not
// start once stopped by it, the one gangor gave a run it held back), the outcome and what
// ended the run.
std::string record_of_unrecorded_run(const struct port_run *run, const struct gangor_request *request,
                                     const std::string &serial_path, const struct run_verdict *verdict,
                                     int stopped_by, const std::string &output);

// The members every record gangor writes begins with, the object opened: the time, the tool,
// its version and build, the product, lot and operator of `request` (null without one: a run
// of an earlier session), the station, the port (its location unknown to gangor).
struct json_text;
void put_record_start(struct json_text *json, int64_t started_ms, int lpt, const struct gangor_request *request);

// Whether the record file (`record_fd`) has the line a run handed gangor (`line`, without its
// line end). A run writes that line to gangor first and to the record file after, so one
// killed in between (a signal ended it) may have handed over a line the file never got;
// looked for from the file's end, where it lands. True for a run that exited, whose write
// ran to its end, and for a file gangor cannot read.
bool record_file_has_line(const struct port_run *run, int record_fd, const std::string &line);

#endif
