#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/signal_checkpoint.h"

namespace {

// Terminal state; read and written from signal handlers too.
struct termios saved_modes;
struct termios tool_modes;
volatile sig_atomic_t have_terminal = 0;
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

int set_modes(const struct termios *modes) {
  int result;
  do {
    result = tcsetattr(STDIN_FILENO, TCSANOW, modes);
  } while (result != 0 && errno == EINTR);
  return result;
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

// Waits until standard input has something (a byte, its end or an error). The terminating
// signals are blocked from the checkpoint until ppoll sleeps, so one that arrives in between
// still interrupts the wait instead of being noticed only after the next key.
bool wait_for_input() {
  sigset_t terminating, before;
  sigemptyset(&terminating);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int sig : signals) sigaddset(&terminating, sig);
  sigprocmask(SIG_BLOCK, &terminating, &before);
  signal_checkpoint();
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  int result = ppoll(&input, 1, nullptr, &before);
  int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (result < 0) {
    if (error == EINTR) {
      signal_checkpoint();
    } else {
      input_ended = true;
    }
    return false;
  }
  if (input.revents & POLLNVAL) {
    input_ended = true;
    return false;
  }
  return result > 0;
}

}  // namespace

void keyboard_inject(int key) {
  if (ring_count == ring_size) return;
  ring[(ring_first + ring_count) % ring_size] = key;
  ring_count++;
}

int kbhit(void) {
  if (ring_count != 0 || peeked != NO_KEY) return 1;
  if (input_ended) return 0;
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return 0;
  if (input.revents & POLLNVAL) {
    input_ended = true;
    return 0;
  }
  return take_byte() ? 1 : 0;
}

int getch(void) {
  if (ring_count != 0) {
    int key = ring[ring_first];
    ring_first = (ring_first + 1) % ring_size;
    ring_count--;
    return key;
  }
  if (peeked != NO_KEY) return take_peeked();
  while (!input_ended) {
    if (wait_for_input() && take_byte()) return take_peeked();
  }
  return NO_KEY;
}

void keyboard_begin(void) {
  if (have_terminal) return;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
  tool_modes = saved_modes;
  // ISIG stays as it was, so Ctrl-C still reaches the run guard.
  tool_modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // VMIN 0 would make a read with nothing typed look like the end of input.
  tool_modes.c_cc[VMIN] = 1;
  tool_modes.c_cc[VTIME] = 0;
  have_terminal = 1;
  if (set_modes(&tool_modes) == 0) tool_modes_on = 1;
}

void keyboard_restore(void) {
  if (!tool_modes_on) return;
  int error = errno;
  tool_modes_on = 0;
  set_modes(&saved_modes);
  errno = error;
}

void keyboard_end(void) {
  run_ending = 1;
  keyboard_restore();
}

void keyboard_reapply(void) {
  // Not once the tool is on its way out, and not from the background: changing the modes
  // there would stop the process again (SIGTTOU) and upset the shell in the foreground.
  if (!have_terminal || tool_modes_on || run_ending) return;
  int error = errno;
  if (tcgetpgrp(STDIN_FILENO) == getpgrp() && set_modes(&tool_modes) == 0) tool_modes_on = 1;
  errno = error;
}

void drain_keyboard(void) {
  while (kbhit()) getch();
}
