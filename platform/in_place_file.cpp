#include "platform/in_place_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/path_walk.h"
#include "platform/reserved_files.h"

namespace {

// An empty line selects the system's text for the error. errno is set last because strerror and
// snprintf may change it.
int refuse(int error, char *why, size_t why_size, const std::string &line) {
  snprintf(why, why_size, "%s", line.empty() ? strerror(error) : line.c_str());
  errno = error;
  return -1;
}

int access_flags(enum in_place_use use) {
  return (use == IN_PLACE_CREATE ? O_WRONLY : O_RDWR) | (use == IN_PLACE_APPEND ? O_APPEND : 0);
}

// An append that cannot read the file loses only the look at its last byte.
int open_allowed(int dir_fd, const char *name, int flags, enum in_place_use use) {
  int fd = openat(dir_fd, name, flags, 0644);
  if (fd < 0 && errno == EACCES && use == IN_PLACE_APPEND)
    fd = openat(dir_fd, name, (flags & ~O_RDWR) | O_WRONLY, 0644);
  return fd;
}

// What one of /proc's links leads to (/dev/stdout to a file, say): used when it is a regular
// file, through the descriptor that holds it.
int open_proc_object(const walked_path &where, enum in_place_use use, char *why, size_t why_size) {
  struct stat st {};
  if (fstat(where.object_fd, &st) != 0) return refuse(errno, why, why_size, "");
  if (use == IN_PLACE_CREATE) return refuse(EEXIST, why, why_size, "");
  if (!S_ISREG(st.st_mode)) return refuse(EINVAL, why, why_size, where.path + " is not a regular file");
  int flags = access_flags(use) | O_NOCTTY | O_CLOEXEC;
  int fd = open_walked(where, flags);
  if (fd < 0 && errno == EACCES && use == IN_PLACE_APPEND) fd = open_walked(where, (flags & ~O_RDWR) | O_WRONLY);
  return fd >= 0 ? fd : refuse(errno, why, why_size, "");
}

// Inode numbers are unique only within one device, so both fields must match.
bool same_inode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int open_in_place(const char *path, enum in_place_use use, char *why, size_t why_size) {
  walked_path where;
  int error = walk_path(path, where);
  if (error != 0) return refuse(error, why, why_size, where.refusal);
  std::string reserved_line;
  if (is_reserved(where, path, reserved_line)) return refuse(EBUSY, why, why_size, reserved_line);
  if (where.object_fd >= 0) return open_proc_object(where, use, why, why_size);
  struct stat dir {};
  if (fstat(where.dir_fd, &dir) != 0) return refuse(errno, why, why_size, "");
  const char *name = where.name.c_str();
  // A name raced into place between the look and the open is looked at again.
  for (int attempt = 0; attempt < 3; attempt++) {
    struct stat found {};
    bool exists = fstatat(where.dir_fd, name, &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return refuse(errno, why, why_size, "");
    if (exists && use == IN_PLACE_CREATE) return refuse(EEXIST, why, why_size, "");
    if (!exists && use == IN_PLACE_UPDATE) return refuse(ENOENT, why, why_size, "");
    if (exists && S_ISDIR(found.st_mode)) return refuse(EISDIR, why, why_size, "");
    // Opening a device can act on it (a tape rewinds), a FIFO can wait: neither is opened.
    if (exists && !S_ISREG(found.st_mode)) return refuse(EINVAL, why, why_size, where.path + " is not a regular file");
    if (exists) {
      const char *refusal = in_place_refusal(dir, found);
      if (refusal != nullptr)
        return refuse(EACCES, why, why_size, in_sticky_directory(where.path, refusal, "not written to"));
    }
    int flags = access_flags(use) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL);
    int fd = open_allowed(where.dir_fd, name, flags, use);
    if (fd < 0 && (errno == EEXIST || errno == ENOENT || errno == ELOOP)) continue;
    if (fd < 0) return refuse(errno, why, why_size, "");
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || (exists && !same_inode(opened, found))) {
      close(fd);
      continue;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  return refuse(EAGAIN, why, why_size, where.path + " kept changing while it was opened");
}

int whole_file_lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

namespace {

// Longer than any writer holds it (a few writes), short of a run that never ends.
const long LOCK_PATIENCE_MS = 10000;

long monotonic_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Polled rather than waited for in F_OFD_SETLKW: a reader's lock held for ever (anyone who
// may read the file can take one) must not hold a run's end for ever.
int lock_whole_file(int fd) {
  long give_up = monotonic_ms() + LOCK_PATIENCE_MS;
  for (;;) {
    int error = whole_file_lock(fd, F_WRLCK);
    if (error != EAGAIN && error != EACCES && error != EINTR) return error;
    if (monotonic_ms() >= give_up) return EAGAIN;
    struct timespec pause = {.tv_sec = 0, .tv_nsec = 1000000};
    nanosleep(&pause, nullptr);
  }
}

// Whether the file's last byte is not a line end. A file this descriptor cannot read is
// taken as whole.
bool ends_inside_a_line(int fd, off_t length) {
  if (length == 0) return false;
  char last = '\n';
  ssize_t got;
  do got = pread(fd, &last, 1, length - 1);
  while (got < 0 && errno == EINTR);
  return got == 1 && last != '\n';
}

int append_to_regular_file(int fd, const char *line, size_t size) {
  int error = lock_whole_file(fd);
  if (error != 0) return error;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = errno;
    (void)whole_file_lock(fd, F_UNLCK);
    return error;
  }
  if (ends_inside_a_line(fd, st.st_size)) error = write_in_place(fd, "\n", 1);
  // The rest of a short write is asked for too: its refusal names the reason (ENOSPC).
  if (error == 0) error = write_in_place(fd, line, size);
  // A disk that took part of the line: the file as it was, torn tail and all, so that no
  // reader ever sees half a record of ours.
  if (error != 0) (void)!ftruncate(fd, st.st_size);
  (void)whole_file_lock(fd, F_UNLCK);
  if (error != 0) return error;
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

int append_whole(int fd, const void *bytes, size_t size) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return append_to_regular_file(fd, static_cast<const char *>(bytes), size);
  ssize_t written;
  do written = write(fd, bytes, size);
  while (written < 0 && errno == EINTR);
  if (written < 0) return errno;
  if (static_cast<size_t>(written) != size) return EIO;
  return fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

int write_in_place(int fd, const void *bytes, size_t size) {
  const char *next = static_cast<const char *>(bytes);
  while (size > 0) {
    ssize_t done = write(fd, next, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    // Without this, a write that keeps taking nothing would loop forever.
    if (done == 0) return EIO;
    next += done;
    size -= static_cast<size_t>(done);
  }
  return 0;
}

void remove_created(const char *path, int fd) {
  struct stat made {}, named {};
  // lstat does not follow links, so a link now standing at the path has its own inode, fails the
  // comparison and is not removed.
  if (fstat(fd, &made) == 0 && lstat(path, &named) == 0 && same_inode(made, named)) unlink(path);
  // Emptied where its name now leads elsewhere; a failure here leaves what the line says.
  else (void)!ftruncate(fd, 0);
}

namespace {

int set_lock(int fd, off_t offset, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  // Locks of the open file, not of the process: no other descriptor's close lets them go.
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  // A lock held elsewhere may be reported under either errno; folding them leaves callers one
  // value to test.
  return errno == EACCES ? EAGAIN : errno;
}

}  // namespace

int lock_byte(int fd, off_t offset) { return set_lock(fd, offset, F_WRLCK); }

void unlock_byte(int fd, off_t offset) { (void)set_lock(fd, offset, F_UNLCK); }

int byte_at(int fd, off_t offset) {
  unsigned char byte = 0;
  ssize_t got;
  do got = pread(fd, &byte, 1, offset);
  while (got < 0 && errno == EINTR);
  if (got == 1) return byte;
  // pread returns 0 at or past the end of the file without setting errno, so a value is supplied
  // here.
  if (got == 0) errno = ENODATA;
  return -1;
}

int replace_byte(int fd, off_t offset, char expected, char byte) {
  int found = byte_at(fd, offset);
  if (found < 0) return errno;
  // byte_at gives 0 to 255, but a plain char may be signed: 0xB6 would be -74 and not match 182
  // without the cast.
  if (found != static_cast<unsigned char>(expected)) return ESTALE;
  ssize_t written;
  do written = pwrite(fd, &byte, 1, offset);
  while (written < 0 && errno == EINTR);
  if (written < 0) return errno;
  if (written != 1) return EIO;
  return fsync(fd) == 0 ? 0 : errno;
}
