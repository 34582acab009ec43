// Where a long wait or a file's line I/O lets the run guard act on a terminating signal.
// The start of the run installs the run guard's checkpoint here, so the layers that call it
// (keyboard, text files) need nothing else of the platform; until then it does nothing.
#ifndef PLATFORM_SIGNAL_CHECKPOINT_H
#define PLATFORM_SIGNAL_CHECKPOINT_H

void install_signal_checkpoint(void (*checkpoint)(void));
void signal_checkpoint(void);

#endif
