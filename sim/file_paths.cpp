#include "sim/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vp {

std::string resolve_side_path(const std::string &role, const std::string &path, walked_path &resolved) {
  int error = walk_path(path.c_str(), resolved);
  if (error == 0 && resolved.object_fd >= 0) {
    // What one of /proc's links leads to is walked again by the name it has, if any.
    std::string target = resolved.path;
    error = target.empty() || target[0] != '/' ? ENOENT : walk_path(target.c_str(), resolved);
    if (error == ENOENT) return role + " file " + path + " is not a regular file";
  }
  if (error != 0) {
    if (!resolved.refusal.empty()) return role + " file " + path + ": " + resolved.refusal;
    return role + " file " + path + ": " + strerror(error);
  }
  struct stat st;
  if (fstatat(resolved.dir_fd, resolved.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    return role + " file " + path + " is not a regular file";
  return "";
}

namespace {

// Another user's file, or a second name of one, in a shared directory is no file of ours to
// write; "" when `st` may be written.
std::string shared_refusal(const walked_path &file, const struct stat &st) {
  struct stat dir;
  const char *why = fstat(file.dir_fd, &dir) == 0 ? in_place_refusal(dir, st) : "cannot be checked";
  return why == nullptr ? "" : std::string("the file ") + why + ", in a sticky directory";
}

}  // namespace

std::string removal_refusal_beside(const walked_path &file, const std::string &suffix) {
  struct stat st;
  if (fstatat(file.dir_fd, (file.name + suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
  return shared_refusal(file, st);
}

int open_beside(const walked_path &file, const std::string &suffix, int flags, std::string &reason) {
  std::string name = file.name + suffix;
  // Looked at first, so that the refusal is the same whatever the kernel's own protections
  // say; checked again on what was opened, before anything is written.
  struct stat st;
  if (fstatat(file.dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    reason = S_ISREG(st.st_mode)   ? shared_refusal(file, st)
             : S_ISDIR(st.st_mode) ? strerror(EISDIR)
                                   : "not a regular file";
    if (!reason.empty()) return -1;
  }
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one.
  int fd = openat(file.dir_fd, name.c_str(), flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) {
    reason = errno == ENXIO ? "not a regular file" : strerror(errno);
    return -1;
  }
  reason = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ? "not a regular file" : shared_refusal(file, st);
  if (!reason.empty()) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace vp
