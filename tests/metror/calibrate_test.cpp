// build/sim/metror-calibrate end to end: it finds a constant of the right size on the real
// clock, with or without a bus cost on every register access, and reports that cost apart;
// it runs nothing before the start is confirmed.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <string>

#include "common/tools_version.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

namespace {

const std::string prompt =
    "Make damn sure 13V programming supply to chip is off!\n"
    "Hit space to start, any other key to abort...\n";

// The number after `label` in `text`, or -1.
double number_after(const std::string &text, const std::string &label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return strtod(text.c_str() + at + label.size(), nullptr);
}

// Processors can run the loop at different speeds (virtual ones especially): the
// calibration and the check of its result run on the one this test started on.
void stay_on_this_processor() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
}

// Microseconds usec_delay(100) lasts at `constant`, over two seconds.
double delay_length(double constant) {
  tool_result timed = run_tool(DELAY_TIMER, {std::to_string(static_cast<long>(constant)), "20000"});
  EXPECT_EQ(timed.status, 0) << timed.err;
  return strtod(timed.out.c_str(), nullptr);
}

struct calibration_case {
  const char *name;
  const char *access;        // the access= setting
  bool confirmed_by_key;     // else --yes
  double most_access_us;     // per cycle, bounds far from what the setting gives
  double least_access_us;
};

void PrintTo(const calibration_case &c, std::ostream *os) { *os << c.name; }

const calibration_case calibration_cases[] = {
    {"no_bus_cost_key_confirmed", "0", true, 34, 0},
    // 34 accesses of at least 1.5 us each. Measured as processor time, which a host that
    // takes the processor away leaves out of a busy-wait: the bound only tells the cost
    // from none.
    {"ppdev_like_bus_cost_yes", "1500", false, 1000, 10},
};

class calibration : public testing::TestWithParam<calibration_case> {};

TEST_P(calibration, constant_found_makes_waits_last_their_time) {
  const calibration_case &c = GetParam();
  stay_on_this_processor();
  std::string dir = make_temp_dir();
  tool_options options;
  options.env = {std::string("PIC17SIM=access=") + c.access + ",log=" + dir + "/sim.log"};
  options.input = c.confirmed_by_key ? " " : "";
  std::vector<std::string> args = {"1"};
  if (!c.confirmed_by_key) args.insert(args.begin(), "--yes");
  // The loop's speed drifts by some per cent over seconds on a busy machine: it is timed
  // before and after the calibration, and the mean stands for the speed the runs saw.
  const double probe = 500;
  double before_us = delay_length(probe);
  tool_result r = run_tool(sim_tool("metror-calibrate"), args, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, prompt.size()) == prompt, c.confirmed_by_key) << r.out;

  double access_us = number_after(r.out, "Register accesses: ");
  EXPECT_LT(access_us, c.most_access_us) << r.out;
  EXPECT_GT(access_us, c.least_access_us) << r.out;
  double constant = number_after(r.out, "Delay constant: ");
  ASSERT_GE(constant, 1) << r.out;

  double after_us = delay_length(constant);
  double lasted_us = (after_us + before_us * constant / probe) / 2;
  // How close the constant comes is bench/run's figure, not this test's: on a shared
  // machine the loop's speed has been seen to move by a fifth between the probe before and
  // the one after. Half or twice the time is a constant found from the wrong figures.
  EXPECT_GT(lasted_us, 50) << "usec_delay(100) at " << constant << ": " << before_us * constant / probe
                           << " us before, " << after_us << " us after\n"
                           << r.out;
  EXPECT_LT(lasted_us, 200) << r.out;
  // Every run of metror ended with the supply off and nothing out of protocol.
  expect_clean_sim_log(read_file(dir + "/sim.log"));
}

INSTANTIATE_TEST_SUITE_P(metror, calibration, testing::ValuesIn(calibration_cases), case_name<calibration_case>);

struct refusal_case {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status;
};

void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }

const std::string usage = "Error - usage is 'metror-calibrate [--yes] lpt_number'\n";

const refusal_case refusal_cases[] = {
    {"no_port_number", {}, "", usage, 1},
    {"yes_alone", {"--yes"}, "", usage, 1},
    {"two_port_numbers", {"1", "2"}, "", usage, 1},
    {"unknown_option", {"--no", "1"}, "", usage, 1},
    {"option_for_port", {"--yes", "--yes"}, "", usage, 1},
    {"declined", {"1"}, "x", prompt, 2},
    {"end_of_input", {"1"}, "", prompt, 2},
    // metror's own message for a port that is not there, from its first run.
    {"no_such_port",
     {"--yes", "2"},
     "",
     "Error - metror did not complete a run at delay 0; it said:\nProgram version " TOOLS_VERSION "\n"
     "Er, Don't think you *have* a port 2\n",
     3},
};

class refusal : public testing::TestWithParam<refusal_case> {};

// Nothing is timed: metror is not even started, or (the missing port) stops at its start-up.
TEST_P(refusal, ends_before_any_timing_run) {
  const refusal_case &c = GetParam();
  std::string dir = make_temp_dir();
  tool_options options;
  options.env = {"PIC17SIM=log=" + dir + "/sim.log"};
  options.input = c.input;
  tool_result r = run_tool(sim_tool("metror-calibrate"), c.args, options);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.status, c.status);
  if (c.status == 3) EXPECT_EQ(read_file(dir + "/sim.log"), "");
  else EXPECT_FALSE(file_exists(dir + "/sim.log"));
}

INSTANTIATE_TEST_SUITE_P(metror, refusal, testing::ValuesIn(refusal_cases), case_name<refusal_case>);

}  // namespace
