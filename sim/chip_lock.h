// One process at a time per chip file: an exclusive lock on FILE.lock, which is left in place.
// FILE is the resolved chip file, so every name of one file shares one lock.
#ifndef SIM_CHIP_LOCK_H
#define SIM_CHIP_LOCK_H

#include <string>

#include "platform/path_walk.h"

namespace vp {

class chip_lock {
 public:
  chip_lock() = default;
  chip_lock(const chip_lock &) = delete;
  chip_lock &operator=(const chip_lock &) = delete;
  ~chip_lock() { release(); }

  // Locks the resolved `chip_file`, named `shown_as` in the reason. Returns "" or the reason
  // the chip cannot be had. Taking a held lock again succeeds.
  std::string take(const walked_path &chip_file, const std::string &shown_as);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vp

#endif
