#include "platform/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/signal_checkpoint.h"
#include "platform/text_file_io.h"

struct text_file_calls text_file_io = {read, write, close};

namespace {

const char CTRL_Z = 0x1A;

struct text_stream {
  int fd;
  bool ended;  // a Ctrl-Z was read: nothing after it is data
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
      if (!write_all(stream->fd, block, used)) return 0;
      used = 0;
    }
  }
  // A cookie writer reports failure as 0, never as a negative count.
  if (used > 0 && !write_all(stream->fd, block, used)) return 0;
  return static_cast<ssize_t>(size);
}

int close_text(void *cookie) {
  auto *stream = static_cast<text_stream *>(cookie);
  int result = text_file_io.close_file(stream->fd);
  int error = errno;
  delete stream;
  errno = error;
  return result;
}

}  // namespace

FILE *text_open(const char *path, const char *mode) {
  bool reading = strcmp(mode, "r") == 0;
  if (!reading && strcmp(mode, "w") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // A FIFO opened for reading waits for its writer in open(), where no signal could end
  // the wait; without O_NONBLOCK the wait is in the first read, which polls first.
  int fd = reading ? open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                   : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  if (reading) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A directory opens for reading but fails at the first read; the user named it by
  // mistake and should be told so at once.
  struct stat st;
  if (reading && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return nullptr;
  }
  auto *stream = new (std::nothrow) text_stream{fd, false};
  FILE *fp = nullptr;
  if (stream != nullptr) {
    cookie_io_functions_t calls = {read_text, write_text, nullptr, close_text};
    fp = fopencookie(stream, reading ? "r" : "w", calls);
  }
  if (fp == nullptr) {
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
  return closed != 0 || failed_before ? EOF : 0;
}
