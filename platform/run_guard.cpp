#include "platform/run_guard.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#include "platform/kernel_signals.h"
#include "platform/signal_checkpoint.h"
#include "platform/text_file.h"

namespace {

volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t supply_may_be_on = 0;
volatile sig_atomic_t shutting_down = 0;
volatile sig_atomic_t inside_access = 0;
volatile sig_atomic_t made_safe = 0;
volatile sig_atomic_t port_let_go = 0;
// Set when the run must not end with the status main returns; -1: it may.
volatile sig_atomic_t status_instead = -1;
volatile sig_atomic_t port_signal_safe = 0;
volatile sig_atomic_t stop_said = 0;
void (*power_down_hook)(void) = nullptr;
void (*port_finish_hook)(bool in_handler) = nullptr;
void (*last_report_hook)(void *context, int status, int signal_number, const char *message) = nullptr;
void *last_report_context = nullptr;

void report_last(int status, int sig, const char *message) {
  if (last_report_hook != nullptr) last_report_hook(last_report_context, status, sig, message);
}

void nothing(void) {}
bool nothing_to_end(void) { return true; }
void nothing_to_say(int, enum stop_supply, bool) {}
// Until the console hands over its own.
const run_guard_console no_console = {
    .restore_modes = nothing,
    .reapply_modes = nothing,
    .end_modes = nothing,
    .erase_progress = nothing,
    .end_progress = nothing,
    .end_output = nothing_to_end,
    .salvage_output = nothing,
    .say_stopped = nothing_to_say,
};
const run_guard_console *console = &no_console;

sigset_t recorded;  // the signals handled by on_terminating_signal
// What each was before (a sanitizer's handler, the default action), for a fault.
struct sigaction found_action[_NSIG];

// A stack for the handler, so that a fault of the stack's own overflow still powers down.
alignas(16) char handler_stack[64 * 1024];

// What a fault of the process's own, or its abort(), raises.
bool fault_signal(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
}

// A signal ignored when the tool started (SIGHUP under nohup, SIGINT and SIGQUIT in a
// background job of a shell without job control) was meant to be ignored: it stays so.
bool ignored_at_start(int sig) {
  struct sigaction found {};
  return sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// Whether the run guard takes `sig`. Handlers do not survive an exec, so one found here is the
// process's own runtime's: a profiler's SIGPROF, which does not end the process, is left to it;
// a sanitizer's fault handler still gets the fault, after the power-down.
bool taken_over(int sig) {
  struct sigaction found {};
  if (!default_ends_the_process(sig) || sigaction(sig, nullptr, &found) != 0) return false;
  if (found.sa_handler == SIG_IGN) return false;
  bool default_action = (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL;
  return default_action || fault_signal(sig);
}

// Restarted system calls keep stdio intact; keyboard, file and output waits use ppoll,
// which is never restarted, so they still reach a checkpoint.
bool install(int sig, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return sigaction(sig, &action, nullptr) == 0;
}

bool install_recording(int sig, void (*handler)(int, siginfo_t *, void *)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
  return sigaction(sig, &action, &found_action[sig]) == 0;
}

void use_handler_stack() {
  stack_t now {};
  // A sanitizer may have given the thread a stack of its own already.
  if (sigaltstack(nullptr, &now) == 0 && (now.ss_flags & SS_DISABLE) == 0) return;
  stack_t ours {};
  ours.ss_sp = handler_stack;
  ours.ss_size = sizeof handler_stack;
  sigaltstack(&ours, nullptr);
}

// `sig` with the action it has now, unblocked (the handler may be running for it).
[[noreturn]] void raise_now(int sig) {
  sigset_t set;
  sigemptyset(&set);
  add_kernel_signal(&set, sig);
  kernel_sigprocmask(SIG_UNBLOCK, &set, nullptr);
  kill(getpid(), sig);
  _exit(128 + sig);
}

// After the power-down and the stop line.
[[noreturn]] void die_by(int sig) {
  report_last(128 + sig, sig, nullptr);
  restore_default_action(sig);
  raise_now(sig);
}

enum stop_supply supply_now() {
  if (port_finish_hook == nullptr) return STOP_NO_PORT_TAKEN;
  return supply_may_be_on ? STOP_SUPPLY_MAY_BE_ON : STOP_SUPPLY_OFF;
}

// Once, after the power-down.
void say_stopped(int sig, bool in_handler) {
  if (stop_said) return;
  stop_said = 1;
  console->say_stopped(sig, supply_now(), in_handler);
}

void make_safe(bool in_handler) {
  if (made_safe) return;
  made_safe = 1;
  shutting_down = 1;
  if (supply_may_be_on && power_down_hook != nullptr) power_down_hook();
  console->end_modes();
  if (port_finish_hook != nullptr) port_finish_hook(in_handler);
  port_let_go = 1;
  text_abandon_unfinished();
  if (in_handler) console->erase_progress();
  else console->end_progress();
}

// A fault comes back as soon as the handler returns to the instruction that made it, and
// abort() never returns to a checkpoint: these are acted on in the handler. The same
// signals sent by a process (kill, raise) wait for the checkpoint like the others.
bool cannot_wait(int sig, const siginfo_t *info) {
  if (sig == SIGABRT) return info->si_code == SI_TKILL && info->si_pid == getpid();
  return fault_signal(sig) && info->si_code > 0;
}

// The power-down runs from the handler only through a port whose calls are system calls or
// port instructions. The virtual programmer is ordinary C++ that a fault may have left half
// way: it is left alone, and its supply ends with the process as by a kill (its journal keeps
// every stored word).
void act_at_once(int sig) {
  if (!made_safe && (port_signal_safe || port_finish_hook == nullptr)) {
    make_safe(true);
    say_stopped(sig, true);
    // Only here, with the supply off: the fault that comes back ends the process.
    report_last(128 + sig, sig, nullptr);
  } else {
    console->end_modes();
    console->erase_progress();
  }
  // What was there before gets it: a sanitizer's report, or the default action and its core.
  sigaction(sig, &found_action[sig], nullptr);
  if (sig == SIGABRT) raise_now(sig);
  // Returning runs the faulting instruction again, which faults again at once.
}

// Deferred: the tool may be in the middle of a register access or a sequence step, and the
// virtual programmer is ordinary C++ that must not be re-entered from a handler.
void on_terminating_signal(int sig, siginfo_t *info, void *) {
  if (cannot_wait(sig, info)) {
    act_at_once(sig);
    return;
  }
  // The power-down is running: it ends first, then the checkpoint after it acts.
  if (shutting_down && !port_let_go) {
    if (pending_signal == 0) pending_signal = sig;
    return;
  }
  if (pending_signal != 0 || shutting_down) {
    // Asked twice: the first request is stuck where there is no checkpoint. Inside a
    // register access the checkpoint that ends it comes within microseconds. Between
    // accesses the lines and the backend are in a settled state, so the supply is switched
    // off from here before leaving.
    if (inside_access) return;
    if (!shutting_down) make_safe(true);
    console->end_modes();
    say_stopped(sig, true);
    die_by(sig);
  }
  pending_signal = sig;
}

// Stopping with the programming supply on would leave 13 V on the chip for as long as
// the user likes; the stop is refused until the supply is off.
void on_stop_signal(int) {
  if (supply_may_be_on) return;
  console->restore_modes();
  raise(SIGSTOP);
  console->reapply_modes();
}

// The terminal's own stop of a background job reading it, writing to it or changing its
// modes: as its default action, stopped by SIGTTIN or SIGTTOU itself so that the shell says
// why; refused while the supply may be on.
void on_terminal_stop(int sig) {
  if (supply_may_be_on) return;
  console->restore_modes();
  struct sigaction own {}, plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(sig, &plain, &own);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(sig, &own, nullptr);
  console->reapply_modes();
}

void on_continue(int) { console->reapply_modes(); }

void at_exit(void) {
  run_guard_checkpoint();
  make_safe(false);
  run_guard_checkpoint();
  console->end_output();
  // The exit hooks are running already, so exit() cannot change the status any more.
  if (status_instead >= 0) _exit(status_instead);
}

}  // namespace

void run_guard_set_power_down(void (*power_down)(void)) { power_down_hook = power_down; }

void run_guard_note_port(void (*finish)(bool in_handler), bool signal_safe) {
  port_signal_safe = signal_safe ? 1 : 0;
  port_finish_hook = finish;
}

void run_guard_set_last_report(void (*report)(void *context, int status, int signal_number, const char *message),
                               void *context) {
  last_report_context = context;
  last_report_hook = report;
}

void run_guard_note_supply(bool may_be_on) { supply_may_be_on = may_be_on ? 1 : 0; }

void run_guard_inside_access(bool inside) { inside_access = inside ? 1 : 0; }

void run_guard_end_with_status(int status) { status_instead = status; }

bool run_guard_supply_may_be_on(void) { return supply_may_be_on != 0; }

bool run_guard_output_may_wait(void) { return !supply_may_be_on && (port_finish_hook == nullptr || port_let_go); }

int run_guard_pending_signal(void) { return pending_signal; }

void run_guard_recorded_signals(sigset_t *set) { *set = recorded; }

void run_guard_make_safe(void) { make_safe(false); }

void run_guard_checkpoint(void) {
  int sig = pending_signal;
  // Not while the power-down runs: its own register accesses come here.
  if (sig == 0 || (shutting_down && !port_let_go)) return;
  make_safe(false);
  console->salvage_output();
  say_stopped(sig, false);
  die_by(sig);
}

void port_access_failed(const char *what, int error_number) {
  if (shutting_down) return;
  fflush(stdout);
  console->end_progress();  // the message takes the progress line's place, not half of it
  char line[256];
  snprintf(line, sizeof line, "Error - parallel port access failed: %s: %s", what, strerror(error_number));
  fprintf(stderr, "%s\n", line);
  make_safe(false);
  report_last(3, 0, line);
  run_guard_checkpoint();
  console->end_output();
  _exit(3);
}

void run_guard_begin(const struct run_guard_console *console_hooks) {
  console = console_hooks;
  signal(SIGPIPE, SIG_IGN);
  use_handler_stack();
  // Handlers first: a signal that comes while the modes change is then still acted on.
  sigemptyset(&recorded);
  int installed = 0;
  for (int sig = 1; sig <= SIGRTMAX; sig++) {
    if (!taken_over(sig) || !install_recording(sig, on_terminating_signal)) continue;
    sigaddset(&recorded, sig);
    installed = sig;
  }
  // The C library refuses the two signals it keeps for threads, yet a kill of either would
  // end the run with the supply on: given the action just installed, below the library.
  for (int sig = 1; sig <= SIGRTMAX && installed != 0; sig++) {
    if (!kept_by_the_library(sig) || !has_default_action(sig)) continue;
    if (copy_signal_action(installed, sig)) add_kernel_signal(&recorded, sig);
  }
  if (!ignored_at_start(SIGTSTP)) install(SIGTSTP, on_stop_signal);
  // Not restarted: a write or mode change refused in the background comes back to the
  // writer, which queues it, and a read to the keyboard, which finds no key, instead of
  // asking the terminal again at once.
  for (int sig : {SIGTTIN, SIGTTOU})
    if (!ignored_at_start(sig)) install(sig, on_terminal_stop, 0);
  install(SIGCONT, on_continue);
  atexit(at_exit);
  install_signal_checkpoint(run_guard_checkpoint, &recorded);
}
