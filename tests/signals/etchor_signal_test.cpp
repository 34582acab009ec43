// Signals that reach build/sim/etchor while the programming supply is on: the tool ends by
// that very signal, the supply is switched off first (which also writes the chip), the chip
// holds what was programmed up to then, and the terminal gets back the modes it had.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/chip_file.h"
#include "sim/device_memory.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/signals/no_core_files.h"
#include "tests/signals/terminal_run.h"
#include "tests/support/start_up_text.h"
#include "tests/support/stop_line.h"
#include "tests/support/terminal_progress.h"

namespace {

// Where the signal falls. Each pass takes seconds at its delay, against the few milliseconds
// the test needs to send the signal once the pass's line is out. The runs are forced: the
// check's read of the whole part before them would take as long again at these delays.
struct phase {
  const char *waited_line;  // without its line end, which a terminal makes CR LF
  unsigned words;
  const char *delay;
  int config_word;  // -1: none, and no CONFIG on the command line
  // The configuration word after each location the pass programs, in its order.
  std::vector<uint16_t> config_steps;
  std::string output;  // everything printed up to the signal
  const char *pass;    // what the progress line calls the pass, or nullptr: none shows
  const char *activity = nullptr;  // without a pass, what the stop line says the run was doing
};

// The identification report goes to the terminal too, from standard error.
const std::string start = STARTUP + "Reading input file...\n" + NEW_DEVICE_ID_REPORT;

// 8192 words, a few milliseconds each at delay 2000: half a minute of programming.
const phase programming_pass = {
    "Programming user data area...", 0x2000, "2000", -1, {0xFFFF},
    start + "File read, programming to address 0x1fff\n"
            "To abort printing, hit any key.\nProgramming user data area...\n",
    "programming"};

// 0xBF40: no code protection; locations 0 to 4 and 14 get 100 pulses each, about half a
// second apiece at delay 20000.
const phase config_pass = {
    "Programming config data...", 4, "20000", 0xBF40,
    {0xFFFF, 0xFFFE, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFE0, 0xBFE0},
    start + "File read, programming to address 0x0003\n"
            "To abort printing, hit any key.\nProgramming user data area...\n"
            "Verifying user data area...\nProgramming config data...\n",
    nullptr, "programming the configuration locations"};

struct signal_case {
  const char *name;
  const phase *when;
  int sig;
  const char *signal_name;
  const char *typed;  // the key that raises it through the terminal, or nullptr to send it
};

void PrintTo(const signal_case &c, std::ostream *os) { *os << c.name; }

const signal_case signal_cases[] = {
    {"ctrl_c_while_programming", &programming_pass, SIGINT, "SIGINT", "\x03"},
    {"sigint_while_programming", &programming_pass, SIGINT, "SIGINT", nullptr},
    {"sigterm_while_programming", &programming_pass, SIGTERM, "SIGTERM", nullptr},
    {"sighup_while_programming", &programming_pass, SIGHUP, "SIGHUP", nullptr},
    {"ctrl_backslash_while_programming", &programming_pass, SIGQUIT, "SIGQUIT", "\x1c"},
    {"sigterm_while_configuring", &config_pass, SIGTERM, "SIGTERM", nullptr},
    {"ctrl_c_while_configuring", &config_pass, SIGINT, "SIGINT", "\x03"},
};

// The user words as the chip file holds them: a run of the program's words from 0, then
// erased words only; the whole program when the signal came after the verify pass.
void expect_chip_holds_what_was_programmed(const std::string &chip, const phase &when) {
  vp::device_memory memory;
  ASSERT_EQ(vp::load_chip_file(chip, vp::default_device_type(), 0, memory), "") << "chip file " << chip;
  unsigned stored = 0;
  while (stored < when.words && memory.stored(static_cast<uint16_t>(stored)) == numbered_word(stored)) stored++;
  for (unsigned a = stored; a < 0x4000; a++) {
    if (memory.stored(static_cast<uint16_t>(a)) != vp::erased_word) {
      ADD_FAILURE() << "word " << a << " holds " << memory.stored(static_cast<uint16_t>(a)) << " after "
                    << stored << " words programmed";
      break;
    }
  }
  if (when.config_word >= 0) {
    EXPECT_EQ(stored, when.words);
  }
  bool config_as_programmed = false;
  for (uint16_t step : when.config_steps) config_as_programmed |= memory.config() == step;
  EXPECT_TRUE(config_as_programmed) << "configuration word " << std::hex << memory.config();
}

// SIGQUIT's default action dumps core.
class signal_table : public no_core_files, public testing::WithParamInterface<signal_case> {};

TEST_P(signal_table, ends_by_it_with_supply_off_chip_written_and_terminal_restored) {
  const signal_case &c = GetParam();
  const phase &when = *c.when;
  std::string dir = make_temp_dir();
  std::string hex = dir + "/program.hex", chip = dir + "/chip.hex", log = dir + "/sim.log";
  write_file_bytes(hex, numbered_program(when.words, when.config_word));
  std::vector<std::string> args = {"--force", hex, "1", when.delay};
  if (when.config_word >= 0) args.push_back("CONFIG");

  terminal_run run(sim_tool("etchor"), args, {"PIC17SIM=chip=" + chip + ",log=" + log});
  ASSERT_TRUE(run.session().wait_for_output(when.waited_line)) << run.session().output();
  struct termios running = run.raw_modes();
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ISIG)) << run.modes();
  if (c.typed != nullptr) run.type(c.typed);
  else run.session().send_signal(c.sig);

  tool_result r = run.session().finish(60);
  EXPECT_EQ(r.signal, c.sig) << "status " << r.status;
  std::string out = without_checksum_lines(without_carriage_returns(without_progress(r.out)));
  std::string stopped = take_last_line(out);
  EXPECT_EQ(out, when.output);
  if (when.pass != nullptr) {
    EXPECT_TRUE(is_stop_line_in_pass(stopped, "etchor", c.signal_name, when.pass, when.words)) << stopped;
  } else {
    std::string doing = when.activity != nullptr ? std::string(" while ") + when.activity : "";
    EXPECT_EQ(stopped, std::string("etchor: stopped by ") + c.signal_name + doing + "; the supply is off\n");
  }
  expect_supply_off_and_no_violation(log);
  expect_chip_holds_what_was_programmed(chip, when);
  EXPECT_EQ(run.modes(), modes_before_the_tool());
}

INSTANTIATE_TEST_SUITE_P(etchor, signal_table, testing::ValuesIn(signal_cases),
                         [](const testing::TestParamInfo<signal_case> &p) { return p.param.name; });

}  // namespace
