// The signals gangor waits for instead of dying by them: every one whose default action ends
// the process, 32 and 33 included (which the C library keeps from its own calls, so these
// are the kernel's), and SIGCHLD. They are blocked for the whole run and taken one at a time
// where gangor waits, so that a signal is passed on to every run and gangor ends by it only
// once every run has ended.
#ifndef GANGOR_HELD_SIGNALS_H
#define GANGOR_HELD_SIGNALS_H

#include <signal.h>

#include <cstdint>

struct held_signals {
  uint64_t terminating;  // bit n-1 for signal n: those taken, not ignored or handled at the start
  uint64_t before;       // the mask as gangor found it
  sigset_t child_mask;   // the same, for a run to start with
};

// First thing after the standard descriptors: from now on those signals wait for
// next_signal. A reader of the report that went away (SIGPIPE) is ignored; SIGCHLD is not,
// even when gangor was started with it ignored.
void hold_signals(struct held_signals *held);

// Waits for the next terminating signal or SIGCHLD and returns its number; 0 when the wait
// failed, which the caller takes as a SIGCHLD (it looks at the runs again).
int next_signal(const struct held_signals *held);

// A terminating signal that came and was not taken yet, taken now; 0 if none.
int pending_terminating_signal(const struct held_signals *held);

// Ends the process by `sig`, as it would have ended without gangor's wait.
[[noreturn]] void end_by_signal(int sig);

#endif
