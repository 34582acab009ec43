#include "gangor/held_signals.h"

#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel_signals.h"

namespace {

// The kernel's own sets, 64 signals: the C library's calls leave out 32 and 33.
constexpr size_t KERNEL_SET_SIZE = sizeof(uint64_t);

uint64_t bit(int sig) { return uint64_t{1} << (sig - 1); }

int set_mask(int how, const uint64_t *set, uint64_t *old) {
  return static_cast<int>(syscall(SYS_rt_sigprocmask, how, set, old, KERNEL_SET_SIZE));
}

int signal_descriptor(uint64_t set) {
  return static_cast<int>(syscall(SYS_signalfd4, -1, &set, KERNEL_SET_SIZE, SFD_NONBLOCK | SFD_CLOEXEC));
}

int wait_in(uint64_t set, const struct timespec *timeout) {
  for (;;) {
    siginfo_t info;
    long sig = syscall(SYS_rt_sigtimedwait, &set, &info, timeout, KERNEL_SET_SIZE);
    if (sig > 0) return static_cast<int>(sig);
    if (errno != EINTR) return 0;
  }
}

}  // namespace

void hold_signals(struct held_signals *held) {
  held->terminating = 0;
  for (int sig = 1; sig <= 64; sig++)
    // Ignored at the start (SIGHUP under nohup) it was meant to be; a handler there is a
    // sanitizer's, whose report of a fault must not wait.
    if (default_ends_the_process(sig) && has_default_action(sig)) held->terminating |= bit(sig);
  uint64_t blocked = held->terminating | bit(SIGCHLD);
  held->before = 0;
  set_mask(SIG_BLOCK, &blocked, &held->before);
  sigemptyset(&held->child_mask);
  memcpy(&held->child_mask, &held->before, KERNEL_SET_SIZE);
  signal(SIGPIPE, SIG_IGN);
  // Ignored, it would have the kernel reap the runs before gangor could learn how they ended.
  signal(SIGCHLD, SIG_DFL);
  held->fd = signal_descriptor(blocked);
  held->fd_error = held->fd < 0 ? errno : 0;
}

int take_signal(const struct held_signals *held) {
  struct signalfd_siginfo info {};
  ssize_t got;
  do got = read(held->fd, &info, sizeof info);
  while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

int pending_terminating_signal(const struct held_signals *held) {
  const struct timespec now = {0, 0};
  return wait_in(held->terminating, &now);
}

void end_by_signal(int sig) {
  fflush(stdout);
  uint64_t only = bit(sig);
  set_mask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), sig);
  _exit(128 + sig);
}
