// What a terminal shows after the output of a tool: carriage returns, line ends, erase to
// the end of the line (ESC [ K) and plain characters, on a screen that never wraps.
#ifndef TESTS_CONSOLE_SCREEN_H
#define TESTS_CONSOLE_SCREEN_H

#include <string>
#include <vector>

struct screen {
  std::vector<std::string> lines{""};  // without trailing spaces
  bool other_escapes = false;          // an escape sequence other than ESC [ K came
};

inline screen render(const std::string &output) {
  screen s;
  size_t column = 0;
  for (size_t i = 0; i < output.size(); i++) {
    std::string &line = s.lines.back();
    char c = output[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      s.lines.push_back("");
      column = 0;
    } else if (c == '\033') {
      if (output.compare(i, 3, "\033[K") == 0) {
        if (line.size() > column) line.resize(column);
        i += 2;
      } else {
        s.other_escapes = true;
      }
    } else {
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (auto &line : s.lines) line.erase(line.find_last_not_of(' ') + 1);
  return s;
}

// The lines joined with "\n", as the tool's standard output reads without the indicator.
inline std::string screen_text(const screen &s) {
  std::string text;
  for (size_t i = 0; i < s.lines.size(); i++) text += (i ? "\n" : "") + s.lines[i];
  return text;
}

#endif
