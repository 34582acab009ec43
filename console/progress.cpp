#include "console/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <string>

#include "console/console_output.h"
#include "console/progress_channel.h"
#include "console/progress_line.h"
#include "console/standard_descriptors.h"

namespace {

const long REDRAW_MS = 100;
const char ERASE[] = "\r\033[K";
const size_t ERASE_ROOM = 512;

// Read by progress_erase, which may run in a signal handler.
volatile sig_atomic_t terminal = -1;  // our own descriptor of standard error's terminal
volatile sig_atomic_t shown = 0;
volatile sig_atomic_t active = 0;
// What erases the line now standing: ERASE, or where escape sequences are not understood
// (TERM=dumb) a carriage return, as many spaces as the line is long and another.
char erase_text[ERASE_ROOM];
volatile sig_atomic_t erase_size = 0;

// Where the run is, for progress_where, which may run in a signal handler; while the
// indicator is active, also the pass it draws.
const char *volatile where_pass = nullptr;  // a literal, as the passes give it
volatile sig_atomic_t where_counted = 0;
volatile sig_atomic_t where_done = 0;
volatile sig_atomic_t where_next = 0;
volatile sig_atomic_t where_total = 0;

bool looked_for_terminal = false;
bool plain_terminal = false;  // TERM=dumb
bool drawn_in_pass = false;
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
int open_terminal() { return isatty(STDERR_FILENO) ? open_own_writer(STDERR_FILENO) : -1; }

// In the background a write to the terminal may stop the tool (SIGTTOU) with the supply on.
bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Bytes written; fewer than `size` when the terminal refused the rest.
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

// `may_queue`: not in a signal handler, so what the terminal does not take now may wait in
// the console's queue and go out when it takes output again.
void erase(bool may_queue) {
  active = 0;
  if (!shown) return;
  shown = 0;
  int fd = terminal;
  int error = errno;
  if (in_foreground(fd)) {
    size_t size = static_cast<size_t>(erase_size);
    size_t done = may_queue && !console_output_idle() ? 0 : put(fd, erase_text, size);
    if (done < size && may_queue) console_output_queue_error_bytes(erase_text + done, size - done);
  }
  errno = error;
}

void set_erase(size_t line_size) {
  if (!plain_terminal) {
    memcpy(erase_text, ERASE, sizeof ERASE - 1);
    erase_size = sizeof ERASE - 1;
    return;
  }
  if (line_size > ERASE_ROOM - 2) line_size = ERASE_ROOM - 2;
  erase_text[0] = '\r';
  memset(erase_text + 1, ' ', line_size);
  erase_text[line_size + 1] = '\r';
  erase_size = static_cast<sig_atomic_t>(line_size + 2);
}

void draw(long done, long now) {
  int fd = terminal;
  // Behind queued output the line would land before lines written earlier.
  if (fd < 0 || !in_foreground(fd) || !console_output_idle()) return;
  struct winsize size {};
  int width = ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  std::string line = progress_line(where_pass, done, where_total, now - started_ms, width);
  std::string text;
  if (plain_terminal) {
    // Spaces over what is left of a longer line before.
    size_t before = shown ? static_cast<size_t>(erase_size) - 2 : 0;
    text = "\r" + line + std::string(before > line.size() ? before - line.size() : 0, ' ') + "\r";
    set_erase(line.size() > before ? line.size() : before);
  } else {
    text = "\r" + line + "\033[K\r";
    set_erase(0);
  }
  shown = 1;
  int error = errno;
  put(fd, text.data(), text.size());
  errno = error;
}

}  // namespace

void progress_begin(const char *pass, long total, long first_address) {
  progress_end();
  if (!looked_for_terminal) {
    looked_for_terminal = true;
    terminal = open_terminal();
    const char *term = getenv("TERM");
    plain_terminal = term != nullptr && strcmp(term, "dumb") == 0;
  }
  where_done = 0;
  where_next = static_cast<sig_atomic_t>(first_address);
  where_total = static_cast<sig_atomic_t>(total);
  where_counted = 1;
  where_pass = pass;
  started_ms = now_ms();
  drawn_in_pass = false;
  active = 1;
  progress_channel_words(pass, 0, total);
}

void progress_word(long done, long next_address) {
  where_done = static_cast<sig_atomic_t>(done);
  where_next = static_cast<sig_atomic_t>(next_address >= 0 ? next_address : done);
  if (where_pass != nullptr) progress_channel_words(where_pass, done, where_total);
  if (!active || terminal < 0) return;
  long now = now_ms();
  if (drawn_in_pass && now - last_draw_ms < REDRAW_MS) return;
  drawn_in_pass = true;
  last_draw_ms = now;
  draw(done, now);
}

void progress_activity(const char *what) {
  progress_end();
  where_counted = 0;
  where_pass = what;
  progress_channel_say("step", what);
}

void progress_end(void) {
  erase(true);
  where_pass = nullptr;
}

void progress_hide(void) { erase(true); }

void progress_erase(void) { erase(false); }

bool progress_where(struct progress_position *at) {
  at->pass = where_pass;
  if (at->pass == nullptr) return false;
  at->counted = where_counted != 0;
  at->done = where_done;
  at->address = where_next;
  at->total = where_total;
  return true;
}
