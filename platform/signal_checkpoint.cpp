#include "platform/signal_checkpoint.h"

#include <poll.h>

#include <cerrno>

#include "platform/kernel_signals.h"

namespace {

void (*installed)(void) = nullptr;
sigset_t terminating_signals;  // empty until installed

}  // namespace

void install_signal_checkpoint(void (*checkpoint)(void), const sigset_t *terminating) {
  terminating_signals = *terminating;
  installed = checkpoint;
}

void signal_checkpoint(void) {
  if (installed != nullptr) installed();
}

int wait_at_checkpoint(int fd, short events) {
  for (;;) {
    sigset_t before;
    sigemptyset(&before);
    // The kernel's call: the C library's would leave out the two signals it keeps.
    kernel_sigprocmask(SIG_BLOCK, &terminating_signals, &before);
    signal_checkpoint();
    struct pollfd ready = {fd, events, 0};
    int result = ppoll(&ready, 1, nullptr, &before);
    int error = errno;
    kernel_sigprocmask(SIG_SETMASK, &before, nullptr);
    if (result > 0) return ready.revents;
    // Interrupted by a signal that ends nothing (a continue, a window change): wait on.
    if (result < 0 && error != EINTR) {
      errno = error;
      return -1;
    }
  }
}

void nap_at_checkpoint(long milliseconds) {
  sigset_t before;
  sigemptyset(&before);
  kernel_sigprocmask(SIG_BLOCK, &terminating_signals, &before);
  signal_checkpoint();
  struct timespec nap = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
  ppoll(nullptr, 0, &nap, &before);
  kernel_sigprocmask(SIG_SETMASK, &before, nullptr);
  signal_checkpoint();
}
