// build/sim/metror from its command line to its exit status.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

const std::string start_lines =
    STARTUP +
    "Make damn sure 13V programming supply to chip is off!\n"
    "Hit space to start, any other key to abort...\n";
const std::string trigger_line = "Trigger on Vprog, hit any key to stop\n";

std::string sim_settings(const std::string &dir) { return "PIC17SIM=type=756,log=" + dir + "/sim.log"; }

std::string summary(const std::string &dir) {
  std::string log = read_file(dir + "/sim.log");
  size_t at = log.find("PIC17SIM summary:");
  return at == std::string::npos ? log : log.substr(at);
}

void expect_supply_off_and_no_violation(const std::string &dir) { expect_clean_sim_log(read_file(dir + "/sim.log")); }

struct declined_case {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string err;
};

void PrintTo(const declined_case &c, std::ostream *os) { *os << c.name; }

const declined_case declined_cases[] = {
    {"letter", {"1", "0"}, "x", ""},
    {"line_end_with_auto", {"1", "0", "AUTO"}, "\n ", ""},
    {"end_of_input", {"1", "0"}, "",
     "No key could be read (end of input): the run was not confirmed and did not start\n"},
};

class declined_table : public testing::TestWithParam<declined_case> {};

TEST_P(declined_table, status_2_with_the_port_only_made_safe) {
  const declined_case &c = GetParam();
  std::string dir = make_temp_dir();
  tool_options options;
  options.env = {sim_settings(dir)};
  options.input = c.input;
  tool_result r = run_tool(sim_tool("metror"), c.args, options);
  EXPECT_EQ(r.out, start_lines);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(summary(dir).find(ONLY_SAFE_START + "0 violations"), std::string::npos) << summary(dir);
}

INSTANTIATE_TEST_SUITE_P(metror, declined_table, testing::ValuesIn(declined_cases),
                         [](const testing::TestParamInfo<declined_case> &p) { return p.param.name; });

// Keys typed after the space are drained, not taken as anything.
TEST(metror, auto_prints_a_figure_and_ends_with_32) {
  std::string dir = make_temp_dir();
  tool_options options;
  options.env = {sim_settings(dir)};
  options.input = " xyz";
  tool_result r = run_tool(sim_tool("metror"), {"1", "0", "auto"}, options);
  EXPECT_EQ(r.status, 32);
  const std::string head = start_lines + "Calculating loop count. Please wait...\nEach loop took ";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  std::string rest = r.out.substr(head.size());
  ASSERT_GE(rest.size(), 6u);
  EXPECT_EQ(rest.substr(rest.size() - 6), " usec\n");
  char *end = nullptr;
  long figure = strtol(rest.c_str(), &end, 10);
  EXPECT_EQ(std::string(end), " usec\n");
  // No waits at delay 0: one cycle is its register accesses, a few microseconds at most.
  EXPECT_GE(figure, 0);
  EXPECT_LT(figure, 1000);
  expect_supply_off_and_no_violation(dir);
}

// On a pipe and on a terminal: the space, then (once the loop runs) a key stops it.
class trigger_loop_on : public testing::TestWithParam<bool> {};

TEST_P(trigger_loop_on, key_stops_it_with_supply_off) {
  bool on_pty = GetParam();
  std::string dir = make_temp_dir();
  tool_session session(sim_tool("metror"), {"1", "0"}, {sim_settings(dir)}, on_pty);
  ASSERT_TRUE(session.wait_for_output("Hit space to start"));
  session.send(" ");
  ASSERT_TRUE(session.wait_for_output("hit any key to stop"));  // a terminal ends it with CR LF
  session.send("k");
  tool_result r = session.finish();
  EXPECT_EQ(on_pty ? without_carriage_returns(r.out) : r.out, start_lines + trigger_line);
  EXPECT_EQ(r.status, 32);
  expect_supply_off_and_no_violation(dir);
}

INSTANTIATE_TEST_SUITE_P(metror, trigger_loop_on, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "pty" : "pipe"; });

// With input at its end and no terminal, no key can come: a signal stops the loop, and the
// supply is off all the same.
TEST(metror, trigger_loop_at_end_of_input_stops_on_a_signal) {
  std::string dir = make_temp_dir();
  tool_session session(sim_tool("metror"), {"1", "0"}, {sim_settings(dir)}, false);
  session.send(" ");
  session.close_input();
  ASSERT_TRUE(session.wait_for_output(trigger_line));
  session.send_signal(SIGTERM);
  tool_result r = session.finish();
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out, start_lines + trigger_line);
  expect_supply_off_and_no_violation(dir);
}

}  // namespace
