/*
 * Runs a tool on a pseudo-terminal through a wrapper that first alters the terminal's modes, and
 * lets a test compare those modes afterwards. The expected text is built from a fresh
 * pseudo-terminal changed by the same make_modes_unusual, so both sides of the comparison go
 * through describe_modes. A separate check reads the simulator's log.
 */
#include "tests/signals/terminal_run.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "tests/signals/terminal_modes.h"

namespace {

std::vector<std::string> under_unusual_modes(const std::string &tool, const std::vector<std::string> &args) {
  std::vector<std::string> all = {tool};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

// terminal_ duplicates a descriptor owned by session_, so session_ has to stay declared first in
// the class.
terminal_run::terminal_run(const std::string &tool, const std::vector<std::string> &args,
                           const std::vector<std::string> &env)
    : session_(UNUSUAL_MODES_WRAPPER, under_unusual_modes(tool, args), env, true),
      terminal_(dup(session_.pty_fd())) {}

terminal_run::~terminal_run() {
  if (terminal_ >= 0) close(terminal_);
}

struct termios terminal_run::raw_modes() const {
  struct termios modes {};
  if (tcgetattr(terminal_, &modes) != 0) ADD_FAILURE() << "the terminal's modes cannot be read";
  return modes;
}

std::string terminal_run::modes() const { return describe_modes(raw_modes()); }

int terminal_run::pid() const { return tcgetsid(terminal_); }

std::string modes_before_the_tool() {
  int controlling = -1, tool_side = -1;
  if (openpty(&controlling, &tool_side, nullptr, nullptr, nullptr) != 0) return "no pseudo-terminal";
  struct termios modes {};
  tcgetattr(tool_side, &modes);
  close(tool_side);
  close(controlling);
  make_modes_unusual(modes);
  return describe_modes(modes);
}

void expect_supply_off_and_no_violation(const std::string &log_path) {
  std::string log = read_file(log_path);
  const std::string summary = "PIC17SIM summary: ";
  size_t at = log.find(summary);
  // The assertion leaves the function here, since compare below would throw on npos.
  ASSERT_NE(at, std::string::npos) << "no summary: the run never finished the virtual programmer\n" << log;
  EXPECT_EQ(log.find(summary, at + 1), std::string::npos) << log;
  // The 11 is the length of "supply off,".
  EXPECT_EQ(log.compare(at, summary.size() + 11, summary + "supply off,"), 0) << log;
  // The leading space keeps a count such as 10 from matching.
  EXPECT_NE(log.find(" 0 violations\n", at), std::string::npos) << log;
  EXPECT_EQ(log.find("PIC17SIM violation"), std::string::npos) << log;
}
