// How metror-calibrate runs its metror: a metror that never ends is stopped at its time
// limit, killed if it will not stop; a terminating signal is passed on to it and waited for;
// no child is left behind either way. At the end of its input it says why it ends. A copy
// of build/sim/metror-calibrate runs a stand-in metror beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/tool_process.h"

namespace {

// Orphans of the tools end up here, where the test can see them.
class calibrate_process : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

  // A copy of metror-calibrate with `script` as the metror beside it.
  std::string with_stand_in(const std::string &script) {
    std::string copy = dir + "/metror-calibrate";
    write_file_bytes(copy, read_file(sim_tool("metror-calibrate")));
    write_file_bytes(dir + "/metror", "#!/bin/sh\n" + script);
    chmod(copy.c_str(), 0755);
    chmod((dir + "/metror").c_str(), 0755);
    return copy;
  }

  // Kills and reaps whatever a tool left behind; says whether there was anything.
  bool children_left() {
    std::stringstream children(read_file("/proc/self/task/" + std::to_string(getpid()) + "/children"));
    bool any = false;
    for (int pid; children >> pid;) {
      any = true;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return any;
  }

  std::string dir = make_temp_dir();
};

TEST_F(calibrate_process, signal_is_passed_on_to_the_running_metror) {
  tool_session s(with_stand_in("exec sleep 600\n"), {"--yes", "1"}, {}, false);
  // Its child is running the stand-in.
  std::string children = "/proc/" + std::to_string(s.pid()) + "/task/" + std::to_string(s.pid()) + "/children";
  for (int looks = 0; looks < 2000 && read_file(children).empty(); looks++) usleep(10000);
  ASSERT_FALSE(read_file(children).empty());
  s.send_signal(SIGTERM);
  tool_result r = s.finish(20);
  EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status << "\n" << r.out;
  EXPECT_FALSE(children_left());
}

// The stand-in ignores SIGTERM, so it is killed after the time limit and the grace after it.
TEST_F(calibrate_process, metror_that_never_ends_is_stopped_at_the_time_limit) {
  tool_options options;
  options.timeout_seconds = 60;
  tool_result r =
      run_tool(with_stand_in("trap '' TERM\necho 'Hit space to start'\nexec sleep 600\n"), {"--yes", "1"}, options);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.out, "Error - metror did not end within 10 seconds at delay 0, and was stopped; it said:\n"
                   "Hit space to start\n");
  EXPECT_FALSE(children_left());
}

TEST(calibrate_input, end_of_input_says_why_it_ends) {
  tool_result r = run_tool(sim_tool("metror-calibrate"), {"1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Make damn sure 13V programming supply to chip is off!\n"
                   "Hit space to start, any other key to abort...\n");
  EXPECT_EQ(r.err, "No key could be read (end of input): the run was not confirmed and did not start\n");
}

}  // namespace
