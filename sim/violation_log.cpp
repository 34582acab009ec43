/*
 * Keeps reported violations in memory and appends them as lines to the log file if one is open, so
 * entries and total are right without a file too. report and summary both write through put_line,
 * which prints no error itself: it stores a message for the first failure, and take_message hands
 * that out when the caller can show it.
 */
#include "sim/violation_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/file_paths.h"

namespace vp {

violation_log::~violation_log() {
  if (file_ != nullptr) fclose(file_);
}

std::string violation_log::open(const walked_path &resolved, const std::string &shown_as) {
  std::string reason;
  int fd = open_beside(resolved, "", O_WRONLY | O_CREAT | O_APPEND, reason);
  if (fd < 0) return reason == "not a regular file" ? "log file " + shown_as + " is not a regular file"
                                                    : "log file " + shown_as + ": " + reason;
  file_ = fdopen(fd, "a");
  if (file_ == nullptr) {
    // Taken before close, which may change errno. The descriptor is still ours here; after a
    // successful fdopen it belongs to file_, and the destructor's fclose closes both.
    reason = strerror(errno);
    close(fd);
    return "log file " + shown_as + ": " + reason;
  }
  shown_as_ = shown_as;
  return "";
}

// Flushed at once: the tool may be killed right after.
void violation_log::put_line(const std::string &line) {
  if (file_ == nullptr) return;
  // Cleared so that an older error is not blamed for this write; if the failure sets none, EIO is
  // reported.
  errno = 0;
  if (fprintf(file_, "%s\n", line.c_str()) >= 0 && fflush(file_) == 0) return;
  // Later lines are still tried after a failure, but only the first one leaves a message.
  if (failed_) return;
  failed_ = true;
  message_ = "PIC17SIM: cannot write log file " + shown_as_ + ": " + strerror(errno != 0 ? errno : EIO);
}

std::string violation_log::take_message() {
  std::string out;
  // The swap empties message_, so a second call returns "". failed_ stays set, and write_failed
  // keeps telling of the loss.
  out.swap(message_);
  return out;
}

void violation_log::report(const std::string &what, unsigned long access) {
  std::string entry = what + " (register access " + std::to_string(access) + ")";
  entries_.push_back(entry);
  total_++;
  put_line("PIC17SIM violation: " + entry);
}

void violation_log::summary(bool supply_off, unsigned long reads, unsigned long writes) {
  put_line(std::string("PIC17SIM summary: ") + (supply_off ? "supply off" : "supply ON") + ", " +
           std::to_string(reads) + " reads, " + std::to_string(writes) + " writes, " +
           std::to_string(total_) + " violations");
}

}  // namespace vp
