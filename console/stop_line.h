// The line that says a signal stopped the run, once the supply is off:
//   etchor: stopped by SIGINT while programming word 0x0123 (292 of 16384); the supply is off
#ifndef CONSOLE_STOP_LINE_H
#define CONSOLE_STOP_LINE_H

#include <cstddef>

#include "platform/run_guard.h"

// The line, its line end included, where the passes last reported to console/progress.
// Async-signal-safe; returns its length.
size_t compose_stop_line(char *line, size_t size, const char *tool, int sig, enum stop_supply supply);

// Writes it on standard error behind what is queued there, or, `in_handler`, what the
// reader takes of it at once (async-signal-safe).
void say_stopped(int sig, enum stop_supply supply, bool in_handler);

#endif
