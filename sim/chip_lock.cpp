#include "sim/chip_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vp {

std::string chip_lock::take(const std::string &chip_file, const std::string &shown_as) {
  if (fd_ >= 0) return "";
  std::string lock_path = chip_file + ".lock";
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot lock chip file " + shown_as + ": " + lock_path + ": " + strerror(errno);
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
