#include "platform/run_guard.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/console_output.h"
#include "platform/keyboard.h"
#include "platform/port_interface.h"
#include "platform/progress.h"
#include "platform/signal_checkpoint.h"
#include "platform/standard_descriptors.h"

namespace {

volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t supply_may_be_on = 0;
volatile sig_atomic_t shutting_down = 0;
volatile sig_atomic_t inside_access = 0;
volatile sig_atomic_t made_safe = 0;
// Set when the run must not end with the status main returns; -1: it may.
volatile sig_atomic_t status_instead = -1;
void (*power_down_hook)(const void *) = nullptr;
const void *power_down_context = nullptr;
const port_interface *port_taken = nullptr;

// Not SIGPIPE: a reader of our output that went away must not stop the device work.
const int terminating_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarted system calls keep stdio intact; keyboard and file waits use ppoll, which is
  // never restarted, so they still reach a checkpoint.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

[[noreturn]] void die_by(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Deferred: the tool may be in the middle of a register access or a sequence step, and the
// virtual programmer is ordinary C++ that must not be re-entered from a handler.
void on_terminating_signal(int sig) {
  if (pending_signal != 0 || shutting_down) {
    // Asked twice: the first request is stuck where there is no checkpoint, such as a write
    // to a stopped terminal. Inside a register access the checkpoint that ends it comes
    // within microseconds. Between accesses the lines and the backend are in a settled
    // state, so the supply is switched off from here before leaving.
    if (inside_access) return;
    if (!shutting_down) run_guard_make_safe();
    keyboard_end();
    die_by(sig);
  }
  pending_signal = sig;
}

void on_stop_signal(int sig) {
  // Stopping with the programming supply on would leave 13 V on the chip for as long as
  // the user likes; the stop is refused until the supply is off.
  if (supply_may_be_on) return;
  (void)sig;
  keyboard_restore();
  raise(SIGSTOP);
  keyboard_reapply();
}

void on_continue(int) { keyboard_reapply(); }

void at_exit(void) {
  run_guard_checkpoint();
  run_guard_make_safe();
  console_output_end();
  // The exit hooks are running already, so exit() cannot change the status any more.
  if (status_instead >= 0) _exit(status_instead);
}

}  // namespace

void run_guard_set_power_down(void (*power_down)(const void *context), const void *context) {
  power_down_hook = power_down;
  power_down_context = context;
}

void run_guard_note_port(const port_interface *port) { port_taken = port; }

void run_guard_note_supply(bool may_be_on) { supply_may_be_on = may_be_on ? 1 : 0; }

void run_guard_inside_access(bool inside) { inside_access = inside ? 1 : 0; }

void run_guard_end_with_status(int status) { status_instead = status; }

void run_guard_make_safe(void) {
  if (made_safe) return;
  made_safe = 1;
  shutting_down = 1;
  if (supply_may_be_on && power_down_hook != nullptr) power_down_hook(power_down_context);
  keyboard_end();
  if (port_taken != nullptr) port_taken->finish();
  progress_erase();
}

void run_guard_checkpoint(void) {
  int sig = pending_signal;
  if (sig == 0 || shutting_down) return;
  run_guard_make_safe();
  fflush(stdout);
  die_by(sig);
}

void port_access_failed(const char *what, int error_number) {
  if (shutting_down) return;
  fflush(stdout);
  progress_erase();  // the message takes the progress line's place, not half of it
  fprintf(stderr, "Error - parallel port access failed: %s: %s\n", what, strerror(error_number));
  run_guard_make_safe();
  fflush(stdout);
  _exit(3);
}

void platform_begin(void) {
  reopen_closed_standard_descriptors();
  console_output_begin();
  signal(SIGPIPE, SIG_IGN);
  // Handlers first: a signal that comes while the modes change is then still acted on.
  sigset_t terminating;
  sigemptyset(&terminating);
  for (int sig : terminating_signals) {
    install(sig, on_terminating_signal);
    sigaddset(&terminating, sig);
  }
  install(SIGTSTP, on_stop_signal);
  install(SIGCONT, on_continue);
  atexit(at_exit);
  install_signal_checkpoint(run_guard_checkpoint, &terminating);
}
