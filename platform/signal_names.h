// Signal names as a shell's kill -l gives them, for lines a signal handler may write.
#ifndef PLATFORM_SIGNAL_NAMES_H
#define PLATFORM_SIGNAL_NAMES_H

#include "platform/safe_text.h"

// "SIGINT", "SIGRTMIN+3", "SIGRTMAX-2"; "signal 99" for one it does not know.
// Async-signal-safe.
void add_signal_name(struct safe_text *t, int sig);

#endif
