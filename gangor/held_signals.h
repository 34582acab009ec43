// The signals gangor waits for instead of dying by them: every one whose default action ends
// the process, 32 and 33 included (which the C library keeps from its own calls, so these
// are the kernel's), and SIGCHLD. They are blocked for the whole run and read from a signal
// descriptor where gangor waits, beside its other descriptors, so that a signal is passed on
// to every run and gangor ends by it only once every run has ended.
#ifndef GANGOR_HELD_SIGNALS_H
#define GANGOR_HELD_SIGNALS_H

#include <signal.h>

#include <cstdint>

struct held_signals {
  uint64_t terminating;  // bit n-1 for signal n: those taken, not ignored or handled at the start
  uint64_t before;       // the mask as gangor found it
  sigset_t child_mask;   // the same, for a run to start with
  int fd;                // a signalfd(2) of those signals and SIGCHLD, non-blocking, or -1
  int fd_error;          // why there is none
};

// First thing after the standard descriptors: from now on those signals wait for
// the signal descriptor (-1 when it cannot be made). A reader of the report that went away (SIGPIPE) is ignored; SIGCHLD is not,
// even when gangor was started with it ignored.
void hold_signals(struct held_signals *held);

// The next of those signals that came, taken from the descriptor; 0 when none is there.
int take_signal(const struct held_signals *held);

// A terminating signal that came and was not taken yet, taken now; 0 if none.
int pending_terminating_signal(const struct held_signals *held);

// Ends the process by `sig`, as it would have ended without gangor's wait.
[[noreturn]] void end_by_signal(int sig);

#endif
