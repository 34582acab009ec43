#include "platform/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/signal_checkpoint.h"
#include "platform/text_file_io.h"

struct text_file_calls text_file_io = {read, write, close};

namespace {

const char CTRL_Z = 0x1A;

struct text_stream {
  int fd;
  bool ended = false;  // a Ctrl-Z was read: nothing after it is data
  int first_error = 0;
  // Writing through a temporary file beside the target, renamed over it when complete.
  std::string temporary, target;
};

// Before each read or write: a FIFO or a terminal may keep the tool waiting, and a read or
// write restarted after a signal would not let the signal end the run.
bool wait_for(int fd, short events) { return wait_at_checkpoint(fd, events) >= 0; }

// Hands stdio the file's bytes without CRs, up to the first Ctrl-Z.
ssize_t read_text(void *cookie, char *buffer, size_t size) {
  auto *stream = static_cast<text_stream *>(cookie);
  while (!stream->ended) {
    if (!wait_for(stream->fd, POLLIN)) return -1;
    ssize_t got = text_file_io.read_bytes(stream->fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got;
    size_t kept = 0;
    for (ssize_t i = 0; i < got; i++) {
      if (buffer[i] == CTRL_Z) {
        stream->ended = true;
        break;
      }
      if (buffer[i] != '\r') buffer[kept++] = buffer[i];
    }
    // A block of nothing but CRs is no end of file: read on.
    if (kept > 0) return static_cast<ssize_t>(kept);
  }
  return 0;
}

bool write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    if (!wait_for(fd, POLLOUT)) return false;
    ssize_t done = text_file_io.write_bytes(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      return false;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Stores every "\n" as CR LF. The stream is unbuffered, so a failure here fails the very
// fputs or fprintf that caused it.
ssize_t write_text(void *cookie, const char *bytes, size_t size) {
  auto *stream = static_cast<text_stream *>(cookie);
  char block[1024];
  size_t used = 0;
  for (size_t i = 0; i < size; i++) {
    if (bytes[i] == '\n') block[used++] = '\r';
    block[used++] = bytes[i];
    if (used >= sizeof block - 1) {
      if (!write_all(stream->fd, block, used)) {
        if (stream->first_error == 0) stream->first_error = errno;
        return 0;
      }
      used = 0;
    }
  }
  // A cookie writer reports failure as 0, never as a negative count.
  if (used > 0 && !write_all(stream->fd, block, used)) {
    if (stream->first_error == 0) stream->first_error = errno;
    return 0;
  }
  return static_cast<ssize_t>(size);
}

// The directory's own entry for the rename is on the disk too.
void sync_directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int close_text(void *cookie) {
  auto *stream = static_cast<text_stream *>(cookie);
  int error = stream->first_error;
  bool replacing = !stream->temporary.empty();
  if (replacing && error == 0 && fsync(stream->fd) != 0) error = errno;
  if (text_file_io.close_file(stream->fd) != 0 && error == 0) error = errno;
  if (replacing) {
    if (error == 0 && rename(stream->temporary.c_str(), stream->target.c_str()) != 0) error = errno;
    if (error == 0) sync_directory_of(stream->target);
    else unlink(stream->temporary.c_str());
  }
  delete stream;
  errno = error;
  return error == 0 ? 0 : -1;
}

bool under(const char *path, const char *dir) { return strncmp(path, dir, strlen(dir)) == 0; }

// A FIFO opened for writing would wait in open() for its reader, where no signal could end
// the wait: opened without waiting, and tried again until a reader comes.
int open_fifo_for_writing(const char *path) {
  for (;;) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    nap_at_checkpoint(20);
  }
}

// Where a regular file is written: a temporary file beside it (beside the file a symbolic
// link names), with the old file's permissions or those of a new one. The old file stays
// until the new one is complete. Returns -1 when no temporary file can be made there; the
// caller then writes in place.
int open_temporary(const char *path, text_stream *stream) {
  char resolved[PATH_MAX];
  std::string target = path;
  struct stat link {};
  if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
    if (realpath(path, resolved) == nullptr) return -1;
    target = resolved;
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string name = dir + "." + base + ".XXXXXX";
  int fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      // Kept where the user may give it away; else the new file is simply theirs.
      if (fchown(fd, old.st_uid, old.st_gid) != 0) fchmod(fd, old.st_mode & 0777);
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  stream->temporary = name;
  stream->target = target;
  return fd;
}

// A regular file (or none yet) is replaced whole; anything else, and what is named through
// /dev or /proc (/dev/stdout), is written directly.
int open_for_writing(const char *path, text_stream *stream) {
  struct stat st {};
  bool exists = stat(path, &st) == 0;
  if (exists && S_ISFIFO(st.st_mode)) return open_fifo_for_writing(path);
  char resolved[PATH_MAX];
  bool special = (exists && !S_ISREG(st.st_mode)) || under(path, "/dev/") || under(path, "/proc/") ||
                 (realpath(path, resolved) != nullptr && (under(resolved, "/dev/") || under(resolved, "/proc/")));
  if (!special) {
    // The old file is replaced only where it could have been written: a read-only file
    // stays, with the reason an open for writing gives.
    if (exists) {
      int probe = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (probe < 0) return -1;
      close(probe);
    }
    int fd = open_temporary(path, stream);
    if (fd >= 0) return fd;
  }
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
}

}  // namespace

FILE *text_open(const char *path, const char *mode) {
  bool reading = strcmp(mode, "r") == 0;
  if (!reading && strcmp(mode, "w") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  auto *stream = new (std::nothrow) text_stream;
  if (stream == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  // A FIFO opened for reading waits for its writer in open(), where no signal could end
  // the wait; without O_NONBLOCK the wait is in the first read, which polls first.
  int fd = reading ? open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : open_for_writing(path, stream);
  if (fd < 0) {
    int error = errno;
    delete stream;
    errno = error;
    return nullptr;
  }
  if (reading) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A directory opens for reading but fails at the first read; the user named it by
  // mistake and should be told so at once.
  struct stat st;
  if (reading && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    delete stream;
    errno = EISDIR;
    return nullptr;
  }
  stream->fd = fd;
  cookie_io_functions_t calls = {read_text, write_text, nullptr, close_text};
  FILE *fp = fopencookie(stream, reading ? "r" : "w", calls);
  if (fp == nullptr) {
    if (!stream->temporary.empty()) unlink(stream->temporary.c_str());
    delete stream;
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  if (!reading) setvbuf(fp, nullptr, _IONBF, 0);
  return fp;
}

int text_close(FILE *stream) {
  // A stream that failed earlier is no good file either, even if that failure was missed.
  bool failed_before = ferror(stream) != 0;
  int closed = fclose(stream);
  int error = errno;
  if (closed == 0 && failed_before) error = EIO;
  errno = error;
  return closed != 0 || failed_before ? EOF : 0;
}
