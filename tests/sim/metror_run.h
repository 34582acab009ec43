// build/sim/metror run with a PIC17SIM of the test's, for the virtual programmer's settings
// that show without a device sequence.
#ifndef TESTS_SIM_METROR_RUN_H
#define TESTS_SIM_METROR_RUN_H

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

inline tool_result metror_with(const std::string &settings, const std::vector<std::string> &args = {"1", "0"}) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  options.timeout_seconds = 30;
  return run_tool(sim_tool("metror"), args, options);
}

#endif
