// Signal actions and masks through the kernel's own calls, for the two signals the C library
// keeps for its threads (32 and 33 on Linux, below its SIGRTMIN): its sigaction refuses them,
// its sigaddset and sigprocmask leave them out, yet their default action ends the process. A
// tool never starts a thread, so the library never uses them, and the run guard may take
// them. Everything here works for every other signal too, and is async-signal-safe.
#ifndef PLATFORM_KERNEL_SIGNALS_H
#define PLATFORM_KERNEL_SIGNALS_H

#include <signal.h>

// Whether `sig` is one the C library keeps for itself.
bool kept_by_the_library(int sig);

// `sig` added to `set`, also where sigaddset refuses it.
void add_kernel_signal(sigset_t *set, int sig);

// Whether `sig`'s default action ends the process, and a handler may take it: not SIGKILL or
// SIGSTOP, no signal that stops, continues or is ignored by default, and not SIGPIPE (a reader
// of our output that went away must not stop the device work).
bool default_ends_the_process(int sig);

// Whether `sig`'s action is the default one, as the kernel has it.
bool has_default_action(int sig);

// `to` gets the action `from` has now, handler, flags, mask and the C library's return path
// out of a handler included (installed through the C library's sigaction, which supplies
// that path). False when the kernel refused.
bool copy_signal_action(int from, int to);

// `sig`'s default action back (its mask is the caller's to change).
void restore_default_action(int sig);

// sigprocmask as the kernel does it, the library's two signals included; 0 or -1 with errno.
int kernel_sigprocmask(int how, const sigset_t *set, sigset_t *old);

#endif
