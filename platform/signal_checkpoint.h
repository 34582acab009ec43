// Where a long wait or a file's line I/O lets the run guard act on a terminating signal.
// The start of the run installs the run guard's checkpoint here, so the layers that call it
// (keyboard, text files) need nothing else of the platform; until then it does nothing.
#ifndef PLATFORM_SIGNAL_CHECKPOINT_H
#define PLATFORM_SIGNAL_CHECKPOINT_H

#include <signal.h>

// `terminating`: the signals whose handlers only record them for the checkpoint.
void install_signal_checkpoint(void (*checkpoint)(void), const sigset_t *terminating);
void signal_checkpoint(void);

// Waits until `fd` is ready for `events` (poll flags) and returns its revents, or -1 with
// errno when poll fails. A terminating signal that comes before or during the wait reaches
// the checkpoint: the signals are blocked from the checkpoint until the wait sleeps, so one
// that arrives in between still ends the wait instead of being restarted with it.
int wait_at_checkpoint(int fd, short events);

// Sleeps for up to `milliseconds`, for a wait that no descriptor can show (a FIFO without a
// reader yet); a terminating signal ends it at once, at the checkpoint.
void nap_at_checkpoint(long milliseconds);

#endif
