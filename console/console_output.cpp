#include "console/console_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "console/standard_descriptors.h"
#include "platform/privileges.h"
#include "platform/run_guard.h"
#include "platform/signal_checkpoint.h"

namespace {

// One of standard output and standard error, and how to write to it without waiting.
struct target {
  int fd = -1;
  int quick = -1;        // a non-blocking descriptor of our own on the same file, or -1
  // `quick` is still to be opened: held until the process runs with its caller's rights.
  bool quick_pending = false;
  bool writable = true;  // `fd` itself was opened for writing
  bool terminal = false;
  bool socket = false;
  bool never_waits = false;  // a regular file or a block device: a write never waits for a reader
};

struct chunk {
  target *to;
  std::string bytes;
};

target out_target, err_target;
std::deque<chunk> queue;
int first_error = 0;  // of standard output
bool in_writer = false;
bool salvaging = false;  // on the way out by a signal: nothing waits any more

// O_NONBLOCK on descriptor 1 or 2 themselves would change the file for every process that
// shares it, the shell included; a descriptor opened anew is ours alone. Not for regular
// files, whose offset the new one would not share.
void look_at(target &t, int fd) {
  t.fd = fd;
  int mode = fcntl(fd, F_GETFL);
  t.writable = mode < 0 || (mode & O_ACCMODE) != O_RDONLY;
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    t.never_waits = true;
    return;
  }
  if (S_ISSOCK(st.st_mode)) {
    t.socket = true;
    return;
  }
  t.terminal = isatty(fd) != 0;
  t.quick_pending = true;
}

// A set-ID start opens its own descriptor only once it has given up its raised identity, so
// that root's rights never make a read-only descriptor writable. Until then the descriptor
// is written as it is; one that was not opened for writing keeps what is written in the
// queue. `now`: the output cannot wait for the drop any more (a key wait, the end of the run).
void settle(target &t, bool now) {
  if (!t.quick_pending || !(now || runs_as_caller())) return;
  t.quick = open_own_writer(t.fd);
  t.quick_pending = false;
}

bool held(const target &t) { return t.quick_pending && !t.writable; }

// In the background of a terminal with tostop a write would stop the process. A terminal
// that is not our controlling one has no foreground for us to be out of.
bool terminal_takes_output(const target &t) {
  pid_t foreground = tcgetpgrp(t.fd);
  if (foreground < 0 || foreground == getpgrp()) return true;
  struct termios modes {};
  return tcgetattr(t.fd, &modes) != 0 || (modes.c_lflag & TOSTOP) == 0;
}

// Bytes written; 0 with errno EAGAIN when the reader takes nothing now; -1 on failure.
ssize_t write_now(const target &t, const char *bytes, size_t size) {
  for (;;) {
    ssize_t n;
    if (t.never_waits) {
      n = write(t.fd, bytes, size);
    } else if (t.socket) {
      n = send(t.fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = write(t.fd, bytes, size);
    } else if (t.quick >= 0 && (!t.terminal || terminal_takes_output(t))) {
      n = write(t.quick, bytes, size);
    } else if (t.quick < 0 && !t.writable) {
      errno = EBADF;
      return -1;
    } else {
      errno = EAGAIN;
      return 0;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      errno = EAGAIN;
      return 0;
    }
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    return n;
  }
}

// Waits, in the signal checkpoint, until the reader takes something; then writes what it
// takes. A terminal's background with tostop is left to the terminal: the blocking write
// stops the process there (SIGTTOU) until it is in the foreground again.
ssize_t write_waiting(const target &t, const char *bytes, size_t size) {
  int watched = t.quick >= 0 ? t.quick : t.fd;
  if (wait_at_checkpoint(watched, POLLOUT) < 0) return -1;
  if (t.quick >= 0 && (!t.terminal || terminal_takes_output(t))) return write_now(t, bytes, size);
  // POLLOUT promises room for a small write: it does not wait long.
  ssize_t n = write(t.fd, bytes, size < 256 ? size : 256);
  if (n < 0 && errno == EINTR) {
    signal_checkpoint();
    errno = EAGAIN;
    return 0;
  }
  if (n == 0) errno = EIO;
  return n > 0 ? n : -1;
}

void failed(const target *t, int error) {
  if (t == &out_target && first_error == 0) first_error = error;
  // What is left of standard output after a failure would read as if complete: drop it.
  for (auto it = queue.begin(); it != queue.end();) {
    if (it->to == t) it = queue.erase(it);
    else ++it;
  }
}

// Writes from the front of the queue while the readers take it, waiting for them only when
// `may_wait`. `now`: as settle's.
void pump(bool may_wait, bool now = false) {
  while (!queue.empty()) {
    chunk &front = queue.front();
    settle(*front.to, now || salvaging);
    if (held(*front.to)) return;
    ssize_t n = write_now(*front.to, front.bytes.data(), front.bytes.size());
    if (n == 0 && may_wait) n = write_waiting(*front.to, front.bytes.data(), front.bytes.size());
    // Interrupted by a stop and continue, or the reader took nothing after all: wait again.
    if (n == 0 && may_wait) continue;
    if (n == 0) return;
    if (n < 0) {
      failed(front.to, errno);
      continue;
    }
    front.bytes.erase(0, static_cast<size_t>(n));
    if (front.bytes.empty()) queue.pop_front();
  }
}

void add(target *to, const char *bytes, size_t size) {
  if (size == 0 || (to == &out_target && first_error != 0)) return;
  if (!queue.empty() && queue.back().to == to) queue.back().bytes.append(bytes, size);
  else queue.push_back({to, std::string(bytes, size)});
}

ssize_t write_console(void *cookie, const char *bytes, size_t size) {
  int error = errno;
  in_writer = true;
  add(static_cast<target *>(cookie), bytes, size);
  pump(!salvaging && run_guard_output_may_wait());
  in_writer = false;
  errno = error;
  return static_cast<ssize_t>(size);
}

FILE *writer_for(target &t, int mode) {
  cookie_io_functions_t calls = {nullptr, write_console, nullptr, nullptr};
  FILE *stream = fopencookie(&t, "w", calls);
  if (stream != nullptr) setvbuf(stream, nullptr, mode, 0);
  return stream;
}

void flush_streams() {
  fflush(stdout);
  fflush(stderr);
}

}  // namespace

void console_output_begin(void) {
  flush_streams();
  look_at(out_target, STDOUT_FILENO);
  look_at(err_target, STDERR_FILENO);
  settle(out_target, false);
  settle(err_target, false);
  // Prompts must be out before the tool waits for a key, also on a pipe.
  FILE *out = writer_for(out_target, _IOLBF);
  if (out != nullptr) stdout = out;
  else setvbuf(stdout, nullptr, _IOLBF, 0);
  FILE *err = writer_for(err_target, _IONBF);
  if (err != nullptr) stderr = err;
}

bool console_output_end(void) {
  flush_streams();
  pump(!salvaging, true);
  if (first_error == 0) return true;
  fprintf(stderr, "%s: standard output: %s\n", program_invocation_short_name, strerror(first_error));
  pump(!salvaging, true);
  return false;
}

bool console_output_idle(void) { return queue.empty(); }

void console_output_queue_error_bytes(const char *bytes, size_t size) {
  add(&err_target, bytes, size);
  pump(false);
}

void console_output_write_at_once(const char *bytes, size_t size) {
  int error = errno;
  while (size > 0) {
    ssize_t n = write_now(err_target, bytes, size);
    if (n <= 0) break;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  errno = error;
}

void console_output_before_input(void) {
  flush_streams();
  pump(!salvaging && !run_guard_supply_may_be_on(), true);
}

void console_output_salvage(void) {
  salvaging = true;
  // Inside the writer stdio is in the middle of handing it bytes: only the queue is safe.
  if (!in_writer) {
    in_writer = true;
    flush_streams();
  }
  pump(false);
}
