// Protocol violations, kept in memory and appended to the log= file one line at a time.
#ifndef SIM_VIOLATION_LOG_H
#define SIM_VIOLATION_LOG_H

#include <cstdio>
#include <string>
#include <vector>

#include "platform/path_walk.h"

namespace vp {

class violation_log {
 public:
  violation_log() = default;
  violation_log(const violation_log &) = delete;
  violation_log &operator=(const violation_log &) = delete;
  ~violation_log();

  // Opens the resolved file for appending, named `shown_as` in reports; a file that is not a
  // regular one is refused. Returns "" or the reason it cannot be used.
  std::string open(const walked_path &resolved, const std::string &shown_as);

  // `access` is the number of the register access, from 1, during which it happened.
  void report(const std::string &what, unsigned long access);
  // A violation counted in the summary without a line of its own.
  void count_unlisted() { total_++; }
  // A line of the closing report before the summary, e.g. strict's timing by kind.
  void note(const std::string &line) { put_line(line); }
  void summary(bool supply_off, unsigned long reads, unsigned long writes);

  // The listed violations; total() counts the unlisted ones too.
  const std::vector<std::string> &entries() const { return entries_; }
  unsigned long total() const { return total_; }

  // Whether a line could not be written: strict's verdict is then lost.
  bool write_failed() const { return failed_; }
  // The report of the failure, once, for a moment when standard error may be written;
  // "" otherwise.
  std::string take_message();

 private:
  void put_line(const std::string &line);
  FILE *file_ = nullptr;
  std::string shown_as_;
  std::vector<std::string> entries_;
  unsigned long total_ = 0;
  bool failed_ = false;
  std::string message_;
};

}  // namespace vp

#endif
