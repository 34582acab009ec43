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
// its version and build, the port (its location unknown to gangor).
struct json_text;
void put_record_start(struct json_text *json, int64_t started_ms, int lpt);

#endif
