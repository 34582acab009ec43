// A signal that is ignored when the tool starts (SIGHUP under nohup, SIGINT and SIGQUIT in a
// background job of a shell without job control, or any other) stays ignored; the others still
// end the run. build/sim/metror waits at its start question, where any of them would be acted on.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

namespace {

struct ignored_case {
  const char *name;
  std::string ignored;  // signal numbers, as run_ignoring takes them
  int sent;
  int ends_by;  // the signal that ends the run, or 0 when the answer ends it
};

void PrintTo(const ignored_case &c, std::ostream *os) { *os << c.name; }

const ignored_case ignored_cases[] = {
    {"sighup_under_nohup", std::to_string(SIGHUP), SIGHUP, 0},
    {"sigint_in_a_background_job", std::to_string(SIGINT) + "," + std::to_string(SIGQUIT), SIGINT, 0},
    {"sigquit_in_a_background_job", std::to_string(SIGINT) + "," + std::to_string(SIGQUIT), SIGQUIT, 0},
    {"sigterm_still_ends_it_under_nohup", std::to_string(SIGHUP), SIGTERM, SIGTERM},
    {"sigusr1_ignored", std::to_string(SIGUSR1), SIGUSR1, 0},
    {"a_real_time_signal_ignored", std::to_string(SIGRTMIN + 2), SIGRTMIN + 2, 0},
    {"sigusr2_still_ends_it_with_sigusr1_ignored", std::to_string(SIGUSR1), SIGUSR2, SIGUSR2},
};

class ignored_at_start : public testing::TestWithParam<ignored_case> {};

TEST_P(ignored_at_start, stays_ignored) {
  const ignored_case &c = GetParam();
  std::string dir = make_temp_dir();
  tool_session s(RUN_IGNORING, {c.ignored, sim_tool("metror"), "1", "0"}, {"PIC17SIM=log=" + dir + "/sim.log"},
                 false);
  ASSERT_TRUE(s.wait_for_output("Hit space to start")) << s.output();
  // Pending before the key is written: the key wait sees it first.
  s.send_signal(c.sent);
  s.send("n");
  s.close_input();
  tool_result r = s.finish();
  EXPECT_EQ(r.signal, c.ends_by) << "status " << r.status << "\n" << r.out << r.err;
  if (c.ends_by == 0) {
    EXPECT_EQ(r.status, 2) << r.out << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(signals, ignored_at_start, testing::ValuesIn(ignored_cases),
                         [](const testing::TestParamInfo<ignored_case> &p) { return p.param.name; });

}  // namespace
