// A tool run on a pseudo-terminal that starts in the unusual modes, for tests that signal it
// and then look at the terminal and at the virtual programmer's log.
#ifndef TESTS_SIGNALS_TERMINAL_RUN_H
#define TESTS_SIGNALS_TERMINAL_RUN_H

#include <termios.h>

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

class terminal_run {
 public:
  terminal_run(const std::string &tool, const std::vector<std::string> &args, const std::vector<std::string> &env);
  ~terminal_run();
  terminal_run(const terminal_run &) = delete;
  terminal_run &operator=(const terminal_run &) = delete;

  tool_session &session() { return session_; }
  // The modes of the tool's terminal now, as describe_modes gives them; also after the tool
  // has ended.
  std::string modes() const;
  struct termios raw_modes() const;
  // The tool's process id (it leads the terminal's session).
  int pid() const;
  // Types a key on the terminal, as a user would (^C raises SIGINT through the terminal).
  void type(const std::string &keys) { session_.send(keys); }

 private:
  tool_session session_;
  int terminal_ = -1;  // own copy of the controlling side, still open when the session closed its own
};

// The modes the tool found: a new pseudo-terminal's, made unusual.
std::string modes_before_the_tool();

// The log's one summary says the supply ended off and nothing was done out of order.
void expect_supply_off_and_no_violation(const std::string &log_path);

#endif
