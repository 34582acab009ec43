#include "sim/chip_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/file_paths.h"

namespace vp {

std::string chip_lock::take(const walked_path &chip_file, const std::string &shown_as) {
  if (fd_ >= 0) return "";
  std::string reason;
  int fd = open_beside(chip_file, ".lock", O_RDWR | O_CREAT, reason);
  if (fd < 0) return "cannot lock chip file " + shown_as + ": " + chip_file.path + ".lock: " + reason;
  // flock belongs to this open file, so a second open in the same process is refused too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return "chip file " + shown_as + " is in use by another process";
    return "cannot lock chip file " + shown_as + ": " + strerror(error);
  }
  fd_ = fd;
  return "";
}

void chip_lock::release() {
  if (fd_ < 0) return;
  close(fd_);  // drops the lock
  fd_ = -1;
}

}  // namespace vp
