#include "platform/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/path_walk.h"
#include "platform/reserved_files.h"
#include "platform/signal_checkpoint.h"
#include "platform/text_file_io.h"

namespace {

int create_file_at(int dir_fd, const char *name, int flags, mode_t mode) { return openat(dir_fd, name, flags, mode); }

}  // namespace

struct text_file_calls text_file_io = {read, write, close, create_file_at};

namespace {

const char CTRL_Z = 0x1A;

struct text_stream {
  int fd;
  bool ended = false;  // a Ctrl-Z was read: nothing after it is data
  int first_error = 0;
  // Writing through a temporary file beside the target in that directory, renamed over it
  // when complete.
  int dir_fd = -1;
  std::string temporary, target;
};

// The temporary file of the stream being written, for text_abandon_unfinished to remove when
// the process ends before the stream is closed (a signal during the write). One slot: the
// tools write one file at a time.
int unfinished_dir_fd = -1;
char unfinished_name[NAME_MAX + 1];

void note_unfinished(int dir_fd, const std::string &name) {
  if (name.size() >= sizeof unfinished_name) return;
  memcpy(unfinished_name, name.c_str(), name.size() + 1);
  unfinished_dir_fd = dir_fd;
}

void forget_unfinished(int dir_fd) {
  if (unfinished_dir_fd == dir_fd) unfinished_dir_fd = -1;
}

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

int close_text(void *cookie) {
  auto *stream = static_cast<text_stream *>(cookie);
  int error = stream->first_error;
  bool replacing = !stream->temporary.empty();
  if (replacing && error == 0 && fsync(stream->fd) != 0) error = errno;
  if (text_file_io.close_file(stream->fd) != 0 && error == 0) error = errno;
  if (replacing) {
    forget_unfinished(stream->dir_fd);
    const char *temporary = stream->temporary.c_str();
    if (error == 0 && renameat(stream->dir_fd, temporary, stream->dir_fd, stream->target.c_str()) != 0) error = errno;
    // The directory's own entry for the rename is on the disk too.
    if (error == 0) sync_directory(stream->dir_fd);
    else unlinkat(stream->dir_fd, temporary, 0);
    close(stream->dir_fd);
  }
  delete stream;
  errno = error;
  return error == 0 ? 0 : -1;
}

// Why the last refusal happened, where errno alone cannot say.
std::string refusal_detail;

int refuse(int error, std::string detail = "") {
  refusal_detail = std::move(detail);
  errno = error;
  return -1;
}

enum output_kind {
  OUTPUT_REPLACED,  // a regular file, or none yet: a temporary file renamed over it
  OUTPUT_FIFO,      // written directly, its reader waited for
  OUTPUT_DIRECT,    // a device, or what one of /proc's links leads to
};

struct output_plan {
  walked_path where;
  output_kind kind = OUTPUT_REPLACED;
  bool exists = false;
  struct stat dir {}, file {};
};

// How `path` is written, or why it cannot be: 0, or -1 with errno (and refusal_detail).
// Nothing is created or changed.
int plan_output(const char *path, output_plan &plan) {
  refusal_detail.clear();
  int error = walk_path(path, plan.where);
  if (error != 0) return refuse(error, plan.where.refusal);
  walked_path &where = plan.where;
  bool through_proc = where.object_fd >= 0;
  if (through_proc) {
    if (fstat(where.object_fd, &plan.file) != 0) return refuse(errno);
    plan.exists = true;
  } else {
    if (fstat(where.dir_fd, &plan.dir) != 0) return refuse(errno);
    plan.exists = fstatat(where.dir_fd, where.name.c_str(), &plan.file, AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (plan.exists && S_ISDIR(plan.file.st_mode)) return refuse(EISDIR);
  bool regular = !plan.exists || S_ISREG(plan.file.st_mode);
  plan.kind = regular && !through_proc ? OUTPUT_REPLACED : S_ISFIFO(plan.file.st_mode) ? OUTPUT_FIFO : OUTPUT_DIRECT;
  if (plan.exists && !through_proc && !regular) {
    const char *shared = in_place_refusal(plan.dir, plan.file);
    if (shared != nullptr) return refuse(EACCES, in_sticky_directory(where.path, shared, "not written to"));
  }
  if (plan.exists && !through_proc && regular) {
    // The old file is replaced only where it could have been written: a read-only file
    // stays, with the reason an open for writing gives.
    int probe = openat(where.dir_fd, where.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return refuse(errno);
    close(probe);
    if (!may_replace(plan.dir, plan.file))
      return refuse(EPERM, in_sticky_directory(where.path, "is another user's", "not replaced"));
  }
  std::string line;
  if (is_reserved(where, path, line)) return refuse(EBUSY, line);
  return 0;
}

char random_letter() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  if (state == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^ static_cast<unsigned long long>(now.tv_sec) ^
            static_cast<unsigned long long>(getpid()) << 40 ^ 0x9E3779B97F4A7C15ull;
  }
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return letters[state % (sizeof letters - 1)];
}

// .NAME.XXXXXX beside the target, new and the caller's alone. -1 with errno when it cannot
// be made (the directory is not writable, the disk is full, the name is too long).
int create_temporary(const output_plan &plan, std::string &name) {
  for (int attempt = 0; attempt < 100; attempt++) {
    name = "." + plan.where.name + ".";
    for (int i = 0; i < 6; i++) name += random_letter();
    int fd = text_file_io.create_at(plan.where.dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary file takes the old file's permissions, or those of a new one.
void give_permissions(int fd, const output_plan &plan) {
  if (plan.exists) {
    fchmod(fd, plan.file.st_mode & 07777);
    if (plan.file.st_uid != geteuid() || plan.file.st_gid != getegid()) {
      // Kept where the user may give it away; else the new file is simply theirs.
      if (fchown(fd, plan.file.st_uid, plan.file.st_gid) != 0) fchmod(fd, plan.file.st_mode & 0777);
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
}

// A FIFO opened for writing would wait in open() for its reader, where no signal could end
// the wait: opened without waiting, and tried again until a reader comes.
int open_fifo_for_writing(const output_plan &plan) {
  for (;;) {
    int fd = open_walked(plan.where, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    nap_at_checkpoint(20);
  }
}

// A regular file (or none yet) is replaced whole, through a temporary file beside it, and
// never written in place: where no temporary file can be made the old file stays. Anything
// else is written directly.
int open_for_writing(const char *path, text_stream *stream) {
  output_plan plan;
  if (plan_output(path, plan) != 0) return -1;
  if (plan.kind == OUTPUT_FIFO) return open_fifo_for_writing(plan);
  if (plan.kind == OUTPUT_DIRECT) return open_walked(plan.where, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  int fd = create_temporary(plan, stream->temporary);
  if (fd < 0) return -1;
  give_permissions(fd, plan);
  stream->target = plan.where.name;
  stream->dir_fd = plan.where.dir_fd;
  plan.where.dir_fd = -1;
  note_unfinished(stream->dir_fd, stream->temporary);
  return fd;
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
  refusal_detail.clear();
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
    if (!stream->temporary.empty()) {
      forget_unfinished(stream->dir_fd);
      unlinkat(stream->dir_fd, stream->temporary.c_str(), 0);
      close(stream->dir_fd);
    }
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

int text_check_output(const char *path) {
  output_plan plan;
  if (plan_output(path, plan) != 0) return -1;
  if (plan.kind == OUTPUT_REPLACED) {
    // The very temporary file the write would make, made and removed at once.
    std::string temporary;
    int fd = create_temporary(plan, temporary);
    if (fd < 0) return refuse(errno);
    close(fd);
    unlinkat(plan.where.dir_fd, temporary.c_str(), 0);
    return 0;
  }
  bool writable = plan.where.object_fd >= 0
                      ? access(proc_name_of(plan.where.object_fd).c_str(), W_OK) == 0
                      : faccessat(plan.where.dir_fd, plan.where.name.c_str(), W_OK, 0) == 0;
  return writable ? 0 : refuse(errno);
}

void text_perror(const char *prefix) {
  int error = errno;
  perror(prefix);
  if (error != 0 && !refusal_detail.empty()) fprintf(stderr, "%s\n", refusal_detail.c_str());
  errno = error;
}

void text_abandon_unfinished(void) {
  int dir_fd = unfinished_dir_fd;
  if (dir_fd < 0) return;
  unfinished_dir_fd = -1;
  unlinkat(dir_fd, unfinished_name, 0);
}
