// The start of every run: the standard descriptors, the console, then the run guard with
// what it does to the console on the way out.
#ifndef CONSOLE_RUN_START_H
#define CONSOLE_RUN_START_H

// First call of every tool: descriptors 0 to 2 open, console output, SIGPIPE ignored, signal
// handlers, exit hook, the signal checkpoint for keyboard and file waits. A tool that reads
// keys then calls keyboard_begin.
void console_and_run_guard_begin(void);

#endif
