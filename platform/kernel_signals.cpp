#include "platform/kernel_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace {

// The kernel's own signal set: 64 signals, whatever size the C library gives sigset_t.
const unsigned long KERNEL_SET_BYTES = sizeof(uint64_t);

// struct sigaction as the kernel takes it on x86 and arm (asm-generic's, with the return
// path): not the C library's, whose mask is larger and comes first.
struct kernel_action {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)(void);
  uint64_t mask;
};

long kernel_sigaction(int sig, const kernel_action *action, kernel_action *old) {
  return syscall(SYS_rt_sigaction, sig, action, old, KERNEL_SET_BYTES);
}

}  // namespace

// The kernel counts real-time signals from __SIGRTMIN; the library's SIGRTMIN starts after its own.
bool kept_by_the_library(int sig) { return sig >= __SIGRTMIN && sig < SIGRTMIN; }

void add_kernel_signal(sigset_t *set, int sig) {
  const unsigned bits = sizeof set->__val[0] * CHAR_BIT;
  set->__val[(sig - 1) / bits] |= 1UL << ((sig - 1) % bits);
}

bool default_ends_the_process(int sig) {
  switch (sig) {
    case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
    case SIGTSTP: case SIGTTIN: case SIGTTOU: case SIGPIPE:
      return false;
    default:
      return true;
  }
}

bool has_default_action(int sig) {
  kernel_action now {};
  return kernel_sigaction(sig, nullptr, &now) == 0 && now.handler == SIG_DFL;
}

bool copy_signal_action(int from, int to) {
  kernel_action action {};
  return kernel_sigaction(from, nullptr, &action) == 0 && kernel_sigaction(to, &action, nullptr) == 0;
}

void restore_default_action(int sig) {
  kernel_action plain {};
  plain.handler = SIG_DFL;
  kernel_sigaction(sig, &plain, nullptr);
}

int kernel_sigprocmask(int how, const sigset_t *set, sigset_t *old) {
  return static_cast<int>(syscall(SYS_rt_sigprocmask, how, set, old, KERNEL_SET_BYTES));
}
