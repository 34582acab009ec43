#include "sim/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vp {

namespace {

std::string real_path(const std::string &path, int &error) {
  char *real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = errno;
    return "";
  }
  std::string out = real;
  free(real);
  return out;
}

// The file that `path` names once every link is followed. A missing file is resolved through
// its directory; a link to a missing file names that target, which the first save creates.
bool follow_links(std::string path, std::string &resolved, int &error) {
  for (int links = 0; links <= 40; links++) {
    resolved = real_path(path, error);
    if (!resolved.empty()) return true;
    if (error != ENOENT) return false;
    std::string directory, name;
    split_path(path, directory, name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
      if (length < 0) {
        error = errno;
        return false;
      }
      target[length] = '\0';
      path = target[0] == '/' ? std::string(target) : directory + "/" + target;
      continue;
    }
    resolved = real_path(directory, error);
    if (resolved.empty()) return false;
    if (name.empty() || name == "." || name == "..") {
      error = EISDIR;
      return false;
    }
    resolved += (resolved == "/" ? "" : "/") + name;
    return true;
  }
  error = ELOOP;
  return false;
}

}  // namespace

void split_path(const std::string &path, std::string &directory, std::string &name) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
  } else {
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string resolve_side_path(const std::string &role, const std::string &path, std::string &resolved) {
  int error = 0;
  if (!follow_links(path, resolved, error)) return role + " file " + path + ": " + strerror(error);
  struct stat st;
  if (stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return role + " file " + path + " is not a regular file";
  return "";
}

int open_regular_for_writing(const std::string &resolved, bool append, std::string &reason) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one. The last
  // component is no link: the name was resolved, and a link put there since is refused.
  int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (append ? O_APPEND : 0);
  int fd = open(resolved.c_str(), flags, 0666);
  if (fd < 0) {
    reason = errno == ENXIO ? "not a regular file" : strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    reason = "not a regular file";
    return -1;
  }
  if (!append && ftruncate(fd, 0) != 0) {
    reason = strerror(errno);
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace vp
