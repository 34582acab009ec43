// What became of one port's run, for the operator: the run's own record line, read back from
// the descriptor it wrote it to, and its outcome (production/run_outcome.h): the record's
// "outcome", or, for a record of an older etchor that has none and for a run that wrote no
// record at all, what its exit status says. A run with no record is said to be one, never
// taken for a failed part.
#ifndef GANGOR_RUN_VERDICT_H
#define GANGOR_RUN_VERDICT_H

#include <string>

#include "gangor/port_runs.h"
#include "production/run_outcome.h"

struct run_verdict {
  std::string record;      // the run's line without its line end, or "": it wrote none
  int record_file_errno;   // the record file did not take that line: why; else 0
  enum run_outcome outcome;
  std::string how;         // "status 2", or "" (a signal or no run: `end` says)
  std::string end;         // what ended it: the record's message, else what gangor knows
};

// `stopped_by`: the signal gangor was stopped by, for a run it did not start then.
struct run_verdict judge_run(const struct port_run *run, const char *etchor, int stopped_by);

#endif
