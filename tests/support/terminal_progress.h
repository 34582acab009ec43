// The progress indicator as a terminal receives it from a tool run on a pseudo-terminal: each
// draw is "\r" TEXT "\033[K\r", each erase "\r\033[K".
#ifndef TESTS_SUPPORT_TERMINAL_PROGRESS_H
#define TESTS_SUPPORT_TERMINAL_PROGRESS_H

#include <string>
#include <vector>

struct terminal_progress {
  std::vector<std::string> draws;  // the text of each draw, in order
  std::string rest;                // the output without the indicator's draws and erases
  // Every draw was erased, or drawn over, before anything else reached the terminal and
  // before the output ended.
  bool always_erased = true;
};

terminal_progress split_progress(const std::string &terminal_output);

// The terminal's output as it would be without the indicator.
inline std::string without_progress(const std::string &terminal_output) {
  return split_progress(terminal_output).rest;
}

#endif
