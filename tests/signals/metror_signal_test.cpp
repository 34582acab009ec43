// SIGINT while build/sim/metror's trigger loop switches the supply on and off: the tool ends
// by it with the supply off and the terminal as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/signals/terminal_run.h"
#include "tests/support/start_up_text.h"

namespace {

const std::string trigger_loop_output =
    STARTUP +
    "Make damn sure 13V programming supply to chip is off!\n"
    "Hit space to start, any other key to abort...\n"
    "Trigger on Vprog, hit any key to stop\n";

// Typed on the terminal, or sent from elsewhere.
class trigger_loop_interrupted : public testing::TestWithParam<bool> {};

TEST_P(trigger_loop_interrupted, ends_by_sigint_with_supply_off_and_terminal_restored) {
  bool typed = GetParam();
  std::string dir = make_temp_dir();
  terminal_run run(sim_tool("metror"), {"1", "10"}, {"PIC17SIM=log=" + dir + "/sim.log"});
  ASSERT_TRUE(run.session().wait_for_output("Hit space to start")) << run.session().output();
  run.type(" ");
  ASSERT_TRUE(run.session().wait_for_output("hit any key to stop")) << run.session().output();
  struct termios running = run.raw_modes();
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ISIG)) << run.modes();
  if (typed) run.type("\x03");
  else run.session().send_signal(SIGINT);

  tool_result r = run.session().finish(60);
  EXPECT_EQ(r.signal, SIGINT) << "status " << r.status;
  EXPECT_EQ(without_carriage_returns(r.out),
            trigger_loop_output + "metror: stopped by SIGINT while switching the supply as a trigger; the supply is off\n");
  expect_supply_off_and_no_violation(dir + "/sim.log");
  EXPECT_EQ(run.modes(), modes_before_the_tool());
}

INSTANTIATE_TEST_SUITE_P(metror, trigger_loop_interrupted, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "ctrl_c" : "sigint"; });

}  // namespace
