// kbhit and getch as the tools see them, through a probe tool run as a child: on a pipe
// (typed-ahead bytes, drains, the end of input, injected keys) and on a pseudo-terminal
// (modes while running, restored on every way out, no echo). Every step that waits for a
// byte blocks until it is there, so no result depends on how fast the input arrives.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

namespace {

const std::string probe = KEYBOARD_PROBE;

// The probe's step results, one per line, joined by blanks.
std::string steps_of(const std::string &out) {
  std::string steps;
  size_t start = out.find("ready\n");
  if (start == std::string::npos) return "no ready line in: " + out;
  for (size_t at = start + 6; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (!steps.empty()) steps += ' ';
    steps += out.substr(at, end - at);
    at = end + 1;
  }
  return steps;
}

struct pipe_case {
  const char *name;
  std::string input;  // written in one piece, then the pipe is closed
  std::vector<std::string> steps;
  std::string expected;
};

void PrintTo(const pipe_case &c, std::ostream *os) { *os << c.name; }

class KeyboardOnPipe : public testing::TestWithParam<pipe_case> {};

TEST_P(KeyboardOnPipe, GivesKeysThenEndOfInput) {
  const pipe_case &c = GetParam();
  tool_options options;
  options.input = c.input;
  options.timeout_seconds = 20;
  tool_result r = run_tool(probe, c.steps, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(steps_of(r.out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardOnPipe,
    testing::Values(
        // The first getch waits for the input; the second byte came with it, so kbhit sees it.
        pipe_case{"waiting_byte_then_end", "ab", {"get", "hit", "get", "hit", "get", "hit", "get"},
                  "key=97 hit=1 key=98 hit=0 key=-1 hit=0 key=-1"},
        pipe_case{"drain_takes_what_waits", "xyz\n", {"get", "drain", "get"}, "key=120 drained=3 key=-1"},
        // Endless input (yes |) must not hold the tool in a drain: the rest stays waiting. The
        // first get waits for the input, which is written in one piece, so all of it is there.
        pipe_case{"drain_stops_after_16384_keys", "x" + std::string(16384, 'a') + "bc", {"get", "drain", "get", "drain"},
                  "key=120 drained=16384 key=98 drained=1"},
        pipe_case{"byte_values_0_and_255_are_keys", std::string("\0\xff\r", 3), {"get", "get", "get"},
                  "key=0 key=255 key=13"},
        pipe_case{"injected_keys_come_first", "a",
                  {"inject=7", "inject=8", "hit", "get", "get", "get", "hit", "get"},
                  "hit=1 key=7 key=8 key=97 hit=0 key=-1"},
        pipe_case{"empty_input", "", {"hit", "get", "drain", "get"}, "hit=0 key=-1 drained=0 key=-1"},
        pipe_case{"closed_standard_input", "", {"close-stdin", "hit", "get", "drain"},
                  "hit=0 key=-1 drained=0"}),
    [](const testing::TestParamInfo<pipe_case> &p) { return std::string(p.param.name); });

TEST(KeyboardOnPipe, SignalEndsAWaitForAKey) {
  tool_session session(probe, {"get"}, {}, false);
  ASSERT_TRUE(session.wait_for_output("ready\n"));
  session.send_signal(SIGTERM);
  tool_result r = session.finish(20);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out.find("key="), std::string::npos) << r.out;
}

// The terminal's modes as the controlling side sees them; a duplicate of the descriptor
// keeps the terminal readable after the session has closed its own.
std::string modes_of(int fd) {
  struct termios modes;
  if (tcgetattr(fd, &modes) != 0) return "unreadable";
  return std::string("icanon=") + ((modes.c_lflag & ICANON) ? "1" : "0") +
         " echo=" + ((modes.c_lflag & ECHO) ? "1" : "0") + " isig=" + ((modes.c_lflag & ISIG) ? "1" : "0");
}

TEST(KeyboardOnTerminal, NoEchoWhileRunningAndRestoredAtExit) {
  tool_session session(probe, {"begin", "get", "get"}, {}, true);
  ASSERT_TRUE(session.wait_for_output("begun"));
  int terminal = dup(session.pty_fd());
  ASSERT_GE(terminal, 0);
  EXPECT_NE(session.output().find("before icanon=1 echo=1 isig=1"), std::string::npos) << session.output();
  EXPECT_NE(session.output().find("begun icanon=0 echo=0 isig=1 vmin=1 vtime=0"), std::string::npos)
      << session.output();
  // One key without a line end: only a non-canonical read returns it.
  session.send("Z");
  ASSERT_TRUE(session.wait_for_output("key=90"));
  session.send("Q");
  tool_result r = session.finish(20);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("key=81"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find_first_of("ZQ"), std::string::npos) << "echoed: " << r.out;
  EXPECT_NE(r.out.find("after icanon=1 echo=1 isig=1"), std::string::npos) << r.out;
  EXPECT_EQ(modes_of(terminal), "icanon=1 echo=1 isig=1");
  close(terminal);
}

TEST(KeyboardOnTerminal, CtrlCStillSignalsAndTheModesComeBack) {
  tool_session session(probe, {"get"}, {}, true);
  ASSERT_TRUE(session.wait_for_output("ready"));
  int terminal = dup(session.pty_fd());
  ASSERT_GE(terminal, 0);
  session.send("\x03");
  tool_result r = session.finish(20);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_EQ(r.out.find("key="), std::string::npos) << r.out;
  EXPECT_EQ(modes_of(terminal), "icanon=1 echo=1 isig=1");
  close(terminal);
}

// A tool that reads no key (siphor) leaves the terminal as it is; the first key read, or
// keyboard_begin, sets the modes.
TEST(KeyboardOnTerminal, ModesChangeOnlyForAToolThatReadsKeys) {
  const struct {
    std::vector<std::string> steps;
    const char *expected;
  } cases[] = {
      {{"modes"}, "now icanon=1 echo=1"},
      {{"hit", "modes"}, "now icanon=0 echo=0"},
      {{"drain", "modes"}, "now icanon=0 echo=0"},
      {{"begin"}, "begun icanon=0 echo=0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.steps.front());
    tool_session session(probe, c.steps, {}, true);
    tool_result r = session.finish(20);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("running icanon=1 echo=1 isig=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after icanon=1 echo=1"), std::string::npos) << r.out;
  }
}

TEST(KeyboardOnTerminal, RestoreIsIdempotentAndReapplyPutsTheModesBack) {
  tool_session session(probe, {"begin", "restore", "reapply"}, {}, true);
  tool_result r = session.finish(20);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("restored icanon=1 echo=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("reapplied icanon=0 echo=0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("after icanon=1 echo=1"), std::string::npos) << r.out;
}

}  // namespace
