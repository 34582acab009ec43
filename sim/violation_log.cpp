#include "sim/violation_log.h"

#include <cerrno>
#include <cstring>

namespace vp {

violation_log::~violation_log() {
  if (file_ != nullptr) fclose(file_);
}

std::string violation_log::open(const std::string &path) {
  file_ = fopen(path.c_str(), "a");
  if (file_ == nullptr) return strerror(errno);
  return "";
}

// Flushed at once: the tool may be killed right after.
void violation_log::put_line(const std::string &line) {
  if (file_ == nullptr) return;
  fprintf(file_, "%s\n", line.c_str());
  fflush(file_);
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
