// The checksum lines etchor, siphor and probor print on standard error, which tests of their
// own check: taken out, so that a test of something else reads standard error (or a
// terminal's output) as it was without them.
#ifndef TESTS_SUPPORT_CHECKSUM_LINES_H
#define TESTS_SUPPORT_CHECKSUM_LINES_H

#include <string>

inline std::string without_checksum_lines(const std::string &text) {
  static const char *const starts[] = {"Checksum of ", "Checksum the device will read",
                                       "Note - its configuration word code-protects"};
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    bool checksum = false;
    for (const char *start : starts) checksum = checksum || line.compare(0, std::string(start).size(), start) == 0;
    if (!checksum) kept += line;
    at = end;
  }
  return kept;
}

#endif
