#include "platform/progress.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "platform/progress_line.h"

namespace {

const long REDRAW_MS = 100;
const char ERASE[] = "\r\033[K";

// Read by progress_erase, which may run in a signal handler.
volatile sig_atomic_t terminal = -1;  // our own descriptor of standard error's terminal
volatile sig_atomic_t shown = 0;
volatile sig_atomic_t active = 0;

bool looked_for_terminal = false;
bool erase_may_wait = false;  // see output_shares_terminal
bool drawn_in_pass = false;
const char *pass_name = "";  // a literal, as the passes give it
long pass_total = 0;
long started_ms = 0;
long last_draw_ms = 0;

long now_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A descriptor of its own, opened non-blocking: O_NONBLOCK on standard error itself would
// change the terminal for every process that shares it, the shell included. A terminal
// whose output is stopped (Ctrl-S) then refuses a draw instead of stopping the pass.
int open_terminal() {
  if (!isatty(STDERR_FILENO)) return -1;
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = open("/proc/self/fd/2", flags);
  if (fd < 0) {
    char name[256];
    if (ttyname_r(STDERR_FILENO, name, sizeof name) == 0) fd = open(name, flags);
  }
  return fd;
}

// In the background a write to the terminal may stop the tool (SIGTTOU) with the supply on.
bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Bytes written; fewer than `size` when the terminal refused the rest (errno tells why).
size_t put(int fd, const char *bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Standard output goes to the terminal too: its next line would wait for a stopped
// terminal anyway, so the erase may wait first instead of leaving the indicator standing.
bool output_shares_terminal() {
  struct stat out {}, err {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && S_ISCHR(out.st_mode) &&
         S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev;
}
void erase(bool may_wait) {
  active = 0;
  if (!shown) return;
  shown = 0;
  int fd = terminal;
  int error = errno;
  if (in_foreground(fd)) {
    size_t done = put(fd, ERASE, sizeof ERASE - 1);
    if (done < sizeof ERASE - 1 && errno == EAGAIN && may_wait && erase_may_wait)
      put(STDERR_FILENO, ERASE + done, sizeof ERASE - 1 - done);
  }
  errno = error;
}

void draw(long done, long now) {
  int fd = terminal;
  if (fd < 0 || !in_foreground(fd)) return;
  struct winsize size {};
  int width = ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  std::string text = "\r" + progress_line(pass_name, done, pass_total, now - started_ms, width) + "\033[K\r";
  shown = 1;
  int error = errno;
  put(fd, text.data(), text.size());
  errno = error;
}

}  // namespace

void progress_begin(const char *pass, long total) {
  progress_end();
  if (!looked_for_terminal) {
    looked_for_terminal = true;
    terminal = open_terminal();
    erase_may_wait = terminal >= 0 && output_shares_terminal();
  }
  pass_name = pass;
  pass_total = total;
  started_ms = now_ms();
  drawn_in_pass = false;
  active = 1;
}

void progress_word(long done) {
  if (!active || terminal < 0) return;
  long now = now_ms();
  if (drawn_in_pass && now - last_draw_ms < REDRAW_MS) return;
  drawn_in_pass = true;
  last_draw_ms = now;
  draw(done, now);
}

void progress_end(void) { erase(true); }

void progress_erase(void) { erase(false); }
