/*
 * Keeps a directory per store URL under the user's state directory, and in it one file for each
 * run. open_station_files goes down level by level, opening each directory relative to the
 * descriptor of the one above, and leaves `dir_fd` open for the other functions. A run's file is
 * locked for writing when made; left_run_files tells files still in use from those left behind by
 * that lock alone.
 */
#include "gangor/station_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/in_place_file.h"
#include "platform/path_walk.h"

namespace {

const char *const RUN_PREFIX = "run-";

// FNV-1a: a URL's directory name, the same on every start.
std::string hash_of(const std::string &text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  // Sixteen hex digits, zeros in front included, so the names are all of one length.
  char name[24];
  snprintf(name, sizeof name, "%016" PRIx64, hash);
  return name;
}

// Where XDG says a program's state between runs goes.
bool state_home(std::string *path, std::string *why) {
  const char *xdg = getenv("XDG_STATE_HOME");
  // A relative path is passed over in favour of HOME, as if the variable were not set.
  if (xdg != nullptr && xdg[0] == '/') {
    *path = xdg;
    return true;
  }
  const char *home = getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    *why = "neither XDG_STATE_HOME nor HOME names a directory for the station's files";
    return false;
  }
  *path = std::string(home) + "/.local/state";
  return true;
}

// mkdir -p, each new one for its user alone.
void make_parents(const std::string &path) {
  // For "/home/a/.local/state" this tries /home, /home/a, /home/a/.local and then the whole path.
  // Results are ignored because most levels exist already; a level that could not be made shows
  // when the caller opens the path.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0700);
    if (at == std::string::npos) return;
  }
}

// `name` in `parent`, made if missing; -1 with why when it is not a directory of this user's
// that no one else may write.
int own_directory(int parent, const char *name, const std::string &path, std::string *why) {
  // A directory that exists already is as good as a new one. Owner and mode are read from the
  // opened descriptor, not from the name, so what was checked is what the caller goes on to use; a
  // symbolic link in its place is refused by O_NOFOLLOW.
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    *why = path + ": " + strerror(errno);
    return -1;
  }
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *why = path + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = path + ": not this user's alone to write, where another could change what the store is told";
    close(fd);
    return -1;
  }
  return fd;
}

void name_the_store(int dir_fd, const std::string &url) {
  // O_EXCL lets only the first start write the URL; later ones find the file there and return.
  int fd = openat(dir_fd, "store", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = url + "\n";
  if (write(fd, line.data(), line.size()) < 0) {
    // Only a name for the operator's eyes: the directory works without it.
  }
  close(fd);
}

}  // namespace

// A failure before the store's own directory is tried leaves `files` as it was, so `dir_fd` must
// be -1 beforehand if close_station_files is to be called regardless. On success the caller owns
// `dir_fd`.
bool open_station_files(const std::string &url, struct station_files *files, std::string *why) {
  std::string base;
  if (!state_home(&base, why)) return false;
  make_parents(base);
  walked_path where;
  int error = walk_path(base.c_str(), where);
  int base_fd = error == 0 ? open_walked(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (base_fd < 0) {
    *why = base + ": " + (where.refusal.empty() ? strerror(error != 0 ? error : errno) : where.refusal);
    return false;
  }
  // Others could put their own directory in place of ours there between two starts.
  struct stat st {};
  // A directory with mode 0777 is refused, one with 1777 accepted: under the sticky bit others may
  // add entries but not rename or remove ours.
  if (fstat(base_fd, &st) != 0 || ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)) {
    *why = base + ": a directory others may write, where the station's files could be replaced";
    close(base_fd);
    return false;
  }
  std::string tool_dir = base + "/pic17-programmer";
  int tool_fd = own_directory(base_fd, "pic17-programmer", tool_dir, why);
  close(base_fd);
  if (tool_fd < 0) return false;
  std::string name = "store-" + hash_of(url);
  files->dir = tool_dir + "/" + name;
  files->dir_fd = own_directory(tool_fd, name.c_str(), files->dir, why);
  close(tool_fd);
  if (files->dir_fd < 0) return false;
  files->journal = files->dir + "/journal";
  name_the_store(files->dir_fd, url);
  return true;
}

// Setting -1 makes a second call harmless.
void close_station_files(struct station_files *files) {
  if (files->dir_fd >= 0) close(files->dir_fd);
  files->dir_fd = -1;
}

// Returns the locked descriptor, which the caller must keep, or -1 with errno set. An id whose
// file exists already is a failure, so no earlier run's content is overwritten.
int make_run_file(const struct station_files &files, const std::string &run_id) {
  std::string name = RUN_PREFIX + run_id;
  int fd = openat(files.dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (whole_file_lock(fd, F_WRLCK) != 0) {
    // errno is saved because unlinkat and close may change it before the caller reads the lock's
    // error.
    int error = errno;
    unlinkat(files.dir_fd, name.c_str(), 0);
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::string run_file_path(const struct station_files &files, const std::string &run_id) {
  return files.dir + "/" + RUN_PREFIX + run_id;
}

void remove_run_file(const struct station_files &files, const std::string &run_id) {
  unlinkat(files.dir_fd, (RUN_PREFIX + run_id).c_str(), 0);
}

std::vector<struct left_run_file> left_run_files(const struct station_files &files) {
  std::vector<struct left_run_file> left;
  // Opened anew because closedir closes the descriptor it was given, while `dir_fd` must stay
  // open.
  int listing = openat(files.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    if (listing >= 0) close(listing);
    return left;
  }
  while (struct dirent *entry = readdir(dir)) {
    if (strncmp(entry->d_name, RUN_PREFIX, strlen(RUN_PREFIX)) != 0) continue;
    // O_NONBLOCK keeps a FIFO of that name from blocking the open; the check for a regular file
    // then drops it.
    int fd = openat(files.dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) continue;
    // A read lock is refused while the run (or the gangor that made it) holds its write lock.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        whole_file_lock(fd, F_RDLCK) != 0) {
      close(fd);
      continue;
    }
    // The id is the name without its prefix, the form run_file_path and remove_run_file take.
    struct left_run_file file = {.run_id = entry->d_name + strlen(RUN_PREFIX), .content = "", .made = st.st_mtime};
    char block[65536];
    ssize_t got;
    // Reading stops at the end or at an error, so the content may be only the part read until
    // then.
    for (off_t at = 0; (got = pread(fd, block, sizeof block, at)) > 0; at += got)
      file.content.append(block, static_cast<size_t>(got));
    close(fd);
    left.push_back(file);
  }
  closedir(dir);
  return left;
}
