// Runs many tool processes, a few at a time, each with its own directory for its output;
// standard input is /dev/null, so no key is ever waiting.
#ifndef TESTS_SWEEP_TOOL_BATCH_H
#define TESTS_SWEEP_TOOL_BATCH_H

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

struct batch_run {
  std::string tool;  // path of the executable
  std::vector<std::string> args;
  std::string settings;  // PIC17SIM
  std::string dir;       // receives the run's stdout and stderr files
  // Largest file the run may write, in bytes, or -1. SIGXFSZ is ignored, so a write beyond it
  // fails (EFBIG) the way a write to a full disk does.
  long file_size_limit = -1;
  unsigned timeout_seconds = 120;  // killed by SIGALRM after this long
};

std::vector<tool_result> run_batch(const std::vector<batch_run> &runs, unsigned at_once);

#endif
