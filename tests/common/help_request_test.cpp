// --help, -h and --version through every built tool, both builds: the answer on standard
// output and status 0, before anything else. A PIC17SIM the virtual programmer would refuse
// shows that no port was reached, and an input at its end that no question was asked.
#include <gtest/gtest.h>

#include <string>

#include "common/tools_version.h"
#include "tests/support/tool_list.h"
#include "tests/support/tool_process.h"

namespace {

struct help_case {
  const char *tool;
  const char *usage;  // the first line of --help
  const char *port_argument = "  lpt_number ";  // the line about the port, nullptr for a tool that takes none
};

const help_case help_cases[] = {
    {"etchor", "Usage: etchor [OPTION]... filename lpt_number delay [CONFIG]\n"},
    {"siphor", "Usage: siphor [OPTION]... filename lpt_number delay [ALL]\n"},
    {"metror", "Usage: metror lpt_number delay [AUTO]\n"},
    {"metror-calibrate", "Usage: metror-calibrate [--yes] lpt_number\n"},
    {"probor", "Usage: probor [OPTION]... id|blank|verify|lines ...\n"},
    {"gangor", "Usage: gangor [OPTION]... filename lpt_numbers delay [CONFIG]\n", "  lpt_numbers "},
    {"numeror", "Usage: numeror [OPTION]... filename start count address words [RAW]\n", nullptr},
    {"tallor", "Usage: tallor [OPTION]... record_file...\n", nullptr},
    {"storor", "Usage: storor [OPTION]... command STORE [ARGUMENT]...\n", nullptr},
};

const help_case *help_case_of(const std::string &tool) {
  for (const auto &c : help_cases)
    if (tool == c.tool) return &c;
  return nullptr;
}

tool_result ask(const std::string &path, const std::string &flag) {
  tool_options options;
  options.env = {"PIC17SIM=no_such_setting"};
  return run_tool(path, {flag}, options);
}

TEST(HelpRequest, EveryToolAnswersAtOnceInBothBuilds) {
  for (const listed_tool &tool : listed_tools) {
    const help_case *c = help_case_of(tool.name);
    ASSERT_NE(c, nullptr) << tool.name << " has no usage line in help_cases";
    for (bool sim : {false, true}) {
      if (sim && !tool.virtual_build) continue;
      std::string path = sim ? sim_tool(tool.name) : hardware_tool(tool.name);
      SCOPED_TRACE(path);
      for (const char *flag : {"--help", "-h"}) {
        tool_result r = ask(path, flag);
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.substr(0, std::string(c->usage).size()), c->usage) << flag;
        for (const char *line : {c->port_argument, "  -h, --help ", "  --version "})
          if (line != nullptr) {
            EXPECT_NE(r.out.find(line), std::string::npos) << flag << ": " << r.out;
          }
      }
      tool_result v = ask(path, "--version");
      EXPECT_EQ(v.status, 0);
      std::string note = sim ? " (virtual programmer)" : "";
      EXPECT_EQ(v.out, std::string(tool.name) + " version " TOOLS_VERSION + note + "\n");
      EXPECT_EQ(v.err, "");
    }
  }
}

// Only the flag alone is a request: with other words it is the tool's usage error, as before.
TEST(HelpRequest, FlagAmongOtherWordsIsAnOrdinaryCommandLine) {
  tool_options options;
  tool_result r = run_tool(sim_tool("etchor"), {"--help", "1"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Program version " TOOLS_VERSION "\nError - usage is 'etchor filename lpt_number delay [CONFIG]'\n");
}

}  // namespace
