#include "console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/console_output.h"
#include "platform/run_guard.h"
#include "platform/signal_checkpoint.h"

namespace {

// Terminal state; read and written from signal handlers too.
struct termios found_modes;  // as the tool found them when it set its own
struct termios tool_modes;
volatile sig_atomic_t on_terminal = -1;  // standard input is a terminal; -1 not looked at yet
volatile sig_atomic_t modes_wanted = 0;  // the tool reads keys
volatile sig_atomic_t tool_modes_on = 0;
// The run is ending: the modes are put back for good.
volatile sig_atomic_t run_ending = 0;

// A byte taken off standard input by kbhit, handed out by the next getch.
int peeked = NO_KEY;
bool input_ended = false;

// Keys from the virtual programmer, seen before standard input.
const unsigned ring_size = 16;
int ring[ring_size];
unsigned ring_first = 0, ring_count = 0;

// Keys that follow each other closer than this are one stream: a paste, or a writer that
// refills a full terminal or pipe. A person answering a question is far slower.
const long drain_quiet_ms = 50;

bool terminal() {
  if (on_terminal < 0) on_terminal = isatty(STDIN_FILENO) ? 1 : 0;
  return on_terminal == 1;
}

// A terminal that is not our controlling one has no foreground for us to be out of.
bool in_foreground() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Unless `may_stop`, SIGTTOU is blocked: the terminal then takes the change even from the
// background, so the process is never stopped here.
int set_modes(const struct termios *modes, bool may_stop) {
  sigset_t held, before;
  sigemptyset(&held);
  if (!may_stop) sigaddset(&held, SIGTTOU);
  sigprocmask(SIG_BLOCK, &held, &before);
  int result;
  do {
    result = tcsetattr(STDIN_FILENO, TCSANOW, modes);
  } while (result != 0 && errno == EINTR);
  int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return result;
}

// Non-canonical, no echo, from the modes found now. A stop or continue meanwhile waits, so
// their handlers never see half a change.
void apply_modes(bool may_stop) {
  if (tool_modes_on || run_ending) return;
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCONT);
  sigprocmask(SIG_BLOCK, &held, &before);
  struct termios now;
  if (tcgetattr(STDIN_FILENO, &now) == 0) {
    found_modes = now;
    tool_modes = now;
    // ISIG stays as it was, so Ctrl-C still reaches the run guard.
    tool_modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // VMIN 0 would make a read with nothing typed look like the end of input.
    tool_modes.c_cc[VMIN] = 1;
    tool_modes.c_cc[VTIME] = 0;
    if (set_modes(&tool_modes, may_stop) == 0) tool_modes_on = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Whether a stop by the terminal would happen: not when SIGTTOU is ignored or blocked, and
// not in an orphaned process group (our parent outside the session, or in our own group),
// where the system discards it.
bool stop_would_happen() {
  // Refused by the run guard while the supply may be on: asking would only ask again.
  if (run_guard_supply_may_be_on()) return false;
  struct sigaction action;
  sigset_t blocked;
  // The run guard's handler stops the process as the default action would.
  if (sigaction(SIGTTOU, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return false;
  if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU)) return false;
  pid_t parent = getppid();
  return getsid(parent) == getsid(0) && getpgid(parent) != getpgrp();
}

// A key is needed and the terminal belongs to another job: stops the process as the terminal
// would (the shell shows it as stopped for tty output) until it is in the foreground. A
// terminating signal sent meanwhile, with the continue that a shell's kill adds, ends the run.
void wait_for_foreground() {
  while (!in_foreground() && stop_would_happen()) {
    signal_checkpoint();
    kill(0, SIGTTOU);
    signal_checkpoint();
  }
}

// Reads one byte into `peeked`. End of input and errors other than an interruption end the
// input for good: a drain then stops and a prompt gets NO_KEY instead of waiting forever.
bool take_byte() {
  unsigned char c;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) {
    peeked = c;
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  input_ended = true;
  return false;
}

int take_peeked() {
  int key = peeked;
  peeked = NO_KEY;
  return key;
}

// Waits until standard input has something (a byte, its end or an error).
bool wait_for_input() {
  int revents = wait_at_checkpoint(STDIN_FILENO, POLLIN);
  if (revents < 0 || (revents & POLLNVAL)) {
    input_ended = true;
    return false;
  }
  return true;
}

}  // namespace

void keyboard_inject(int key) {
  if (ring_count == ring_size) return;
  ring[(ring_first + ring_count) % ring_size] = key;
  ring_count++;
}

int kbhit(void) {
  signal_checkpoint();
  if (ring_count != 0 || peeked != NO_KEY) return 1;
  if (input_ended) return 0;
  if (terminal()) {
    modes_wanted = 1;
    // Typing there is meant for the job in the foreground, and reading it would stop us.
    if (!in_foreground()) return 0;
    apply_modes(false);
  }
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return 0;
  if (input.revents & POLLNVAL) {
    input_ended = true;
    return 0;
  }
  return take_byte() ? 1 : 0;
}

int getch(void) {
  signal_checkpoint();
  if (ring_count != 0) {
    int key = ring[ring_first];
    ring_first = (ring_first + 1) % ring_size;
    ring_count--;
    return key;
  }
  if (peeked != NO_KEY) return take_peeked();
  // The question must be out before the wait for its answer.
  if (!input_ended) console_output_before_input();
  if (!input_ended && terminal()) {
    modes_wanted = 1;
    wait_for_foreground();
    // Still in the background only where no stop of ours could wait for the foreground:
    // the terminal itself then stops the process, or refuses the change.
    apply_modes(!run_guard_supply_may_be_on());
  }
  while (!input_ended) {
    if (wait_for_input() && take_byte()) return take_peeked();
  }
  return NO_KEY;
}

int drain_keyboard(void) {
  int drained = 0;
  for (;;) {
    while (drained < DRAIN_LIMIT && kbhit()) {
      getch();
      drained++;
    }
    if (drained == DRAIN_LIMIT || input_ended) return drained;
    nap_at_checkpoint(drain_quiet_ms);
    if (!kbhit()) return drained;
  }
}

bool drain_before_question(void) { return drain_keyboard() < DRAIN_LIMIT || !kbhit(); }

void keyboard_begin(void) {
  if (!terminal()) return;
  modes_wanted = 1;
  if (in_foreground()) apply_modes(false);
}

void keyboard_restore(void) {
  if (!tool_modes_on) return;
  int error = errno;
  tool_modes_on = 0;
  // Only what the tool changed goes back: anything else set meanwhile stays.
  struct termios now;
  if (tcgetattr(STDIN_FILENO, &now) == 0) {
    const tcflag_t changed = ICANON | ECHO;
    now.c_lflag = (now.c_lflag & ~changed) | (found_modes.c_lflag & changed);
    now.c_cc[VMIN] = found_modes.c_cc[VMIN];
    now.c_cc[VTIME] = found_modes.c_cc[VTIME];
    set_modes(&now, false);
  }
  errno = error;
}

void keyboard_end(void) {
  run_ending = 1;
  keyboard_restore();
}

void keyboard_reapply(void) {
  // Not once the tool is on its way out, and not from the background: the job in the
  // foreground owns the terminal's modes.
  if (!modes_wanted || tool_modes_on || run_ending) return;
  int error = errno;
  if (in_foreground()) apply_modes(false);
  errno = error;
}
