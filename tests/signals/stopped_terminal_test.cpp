// build/sim/etchor on a terminal whose output is stopped (Ctrl-S) from the moment the supply
// is about to go on: the device work runs to its end and the supply goes off while every
// line waits; the lines then follow in their order once the terminal takes output again, and
// a first terminating signal ends the run at once. A stop signal while the supply is on is
// held off.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/signals/terminal_run.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/terminal_progress.h"

namespace {

// Waits until the file holds `text`, looking every 10 ms.
bool wait_for_file_text(const std::string &path, const std::string &text, double seconds) {
  for (int looks = static_cast<int>(seconds * 100); looks > 0; looks--) {
    if (read_file(path).find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return read_file(path).find(text) != std::string::npos;
}

const std::string QUESTIONS =
    "WARNING - config data implies code protected!\nWhich is a tad extreme, me thinks\n"
    "If you really want to do this, type 'P' in upper case\nAnything else will abort\n"
    "Last chance - To proceed, type 'r' in lower case\nAnything else to abort\n";
// The identification report comes first, from standard error.
const std::string AFTER_THE_ANSWER =
    NEW_DEVICE_ID_REPORT + "File read, programming to address 0x00ff\nTo abort printing, hit any key.\n"
    "Programming user data area...\nVerifying user data area...\nDevice programmed correctly\n";

// The code-protection questions make the tool wait for a key just before the supply goes
// on: the last answer and the Ctrl-S arrive together, so every line after the answer meets
// a stopped terminal.
class stopped_terminal : public testing::Test {
 protected:
  void SetUp() override { write_file_bytes(hex, numbered_program(256, 0x0000)); }

  // Returns once the virtual programmer has ended with the supply off, the terminal still
  // stopped.
  void run_to_the_end_of_the_device_work(terminal_run &run) {
    ASSERT_TRUE(run.session().wait_for_output("Anything else will abort")) << run.session().output();
    run.type("P");
    ASSERT_TRUE(run.session().wait_for_output("Anything else to abort")) << run.session().output();
    run.type("r\x13");
    ASSERT_TRUE(wait_for_file_text(log, "PIC17SIM summary: ", 60))
        << "the device work did not end while the terminal was stopped\n" << read_file(log);
    expect_supply_off_and_no_violation(log);
  }

  std::string dir = make_temp_dir();
  std::string hex = dir + "/program.hex", log = dir + "/sim.log";
  std::vector<std::string> args = {hex, "1", "0"};
  std::vector<std::string> env = {"PIC17SIM=chip=" + dir + "/chip.hex,log=" + log};
};

TEST_F(stopped_terminal, lines_follow_in_order_when_it_takes_output_again) {
  terminal_run run(sim_tool("etchor"), args, env);
  run_to_the_end_of_the_device_work(run);
  run.type("\x11");
  tool_result r = run.session().finish(60);
  EXPECT_EQ(r.status, 0) << "signal " << r.signal;
  terminal_progress p = split_progress(r.out);
  EXPECT_TRUE(p.always_erased) << r.out;
  EXPECT_EQ(without_checksum_lines(without_carriage_returns(p.rest)), STARTUP + "Reading input file...\n" + QUESTIONS + AFTER_THE_ANSWER);
  EXPECT_EQ(run.modes(), modes_before_the_tool());
}

struct first_signal_case {
  const char *name;
  int sig;
  const char *typed;  // the key that raises it through the terminal, or nullptr to send it
};

void PrintTo(const first_signal_case &c, std::ostream *os) { *os << c.name; }

class first_signal : public stopped_terminal, public testing::WithParamInterface<first_signal_case> {};

TEST_P(first_signal, ends_the_waiting_run_at_once) {
  const first_signal_case &c = GetParam();
  terminal_run run(sim_tool("etchor"), args, env);
  run_to_the_end_of_the_device_work(run);
  if (c.typed != nullptr) run.type(c.typed);
  else run.session().send_signal(c.sig);
  tool_result r = run.session().finish(60);
  EXPECT_EQ(r.signal, c.sig) << "status " << r.status;
  EXPECT_EQ(run.modes(), modes_before_the_tool());
}

const first_signal_case first_signal_cases[] = {
    {"sigterm", SIGTERM, nullptr},
    {"sighup", SIGHUP, nullptr},
    // A Ctrl-C also lets the terminal's output go again.
    {"ctrl_c", SIGINT, "\x03"},
};

INSTANTIATE_TEST_SUITE_P(stopped_terminal, first_signal, testing::ValuesIn(first_signal_cases),
                         [](const testing::TestParamInfo<first_signal_case> &p) { return p.param.name; });

// The job a job-control shell started, or 0.
int job_of(int shell) {
  std::string children = read_file("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  return atoi(children.c_str());
}

// SIGTTOU, SIGTTIN and SIGTSTP while the supply is on: refused, the run goes on to its end. In a
// job of a job-control shell, where a stop is not discarded as in an orphaned process group;
// the shell kills a job that stops. 1024 words at delay 3000 take seconds; the signal goes
// within milliseconds of the pass's line.
TEST(stop_signal_while_powered, is_held_off_and_the_run_ends_as_usual) {
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) {
    SCOPED_TRACE(sig);
    std::string dir = make_temp_dir();
    write_file_bytes(dir + "/program.hex", numbered_program(0x400));
    tool_session shell(BACKGROUND_JOB, {sim_tool("etchor"), dir + "/program.hex", "1", "3000"},
                       {"PIC17SIM=chip=" + dir + "/chip.hex,log=" + dir + "/sim.log"}, true);
    shell.send("\n");
    ASSERT_TRUE(shell.wait_for_output("Programming user data area...")) << shell.output();
    int job = job_of(shell.pid());
    ASSERT_GT(job, 0);
    kill(job, sig);
    tool_result r = shell.finish(60);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Device programmed correctly"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[job stopped"), std::string::npos) << r.out;
    expect_supply_off_and_no_violation(dir + "/sim.log");
  }
}

}  // namespace
