// Standard output and standard error that can neither stop the device work nor hold the
// programming supply on.
//
// A closed pipe or a full disk: the tool goes on, the rest of its standard output is
// dropped, and the reason is kept for one line on standard error at the end (SIGPIPE is
// ignored, so a closed pipe is an EPIPE here).
//
// A reader that does not keep up (a stopped terminal, Ctrl-S, a full pipe, the background
// of a terminal with tostop): while the port is held, what it does not take at once waits
// in one queue, in the order written, and goes out as soon as it takes it, or before the
// tool waits for a key with the supply off, or at the end. Only with the supply off and the
// port let go does a write wait, and then in the signal checkpoint, so that a terminating
// signal still ends the run at once.
#ifndef CONSOLE_CONSOLE_OUTPUT_H
#define CONSOLE_CONSOLE_OUTPUT_H

#include <cstddef>

// Puts stdout (line-buffered) and stderr (unbuffered) over the writer. Called by
// console_and_run_guard_begin before anything is printed.
void console_output_begin(void);

// Flushes both streams and waits until everything queued is out; if a write to standard
// output failed, says so on standard error, naming the tool ("etchor: standard output:
// Broken pipe"). Returns whether standard output was intact.
bool console_output_end(void);

// Nothing is queued: a write to the terminal now comes after everything written before.
bool console_output_idle(void);

// Adds bytes for standard error behind what is queued (the progress line's erase that a
// stopped terminal did not take).
void console_output_queue_error_bytes(const char *bytes, size_t size);

// What the reader of standard error takes of these bytes now, nothing queued or waited for.
// Async-signal-safe.
void console_output_write_at_once(const char *bytes, size_t size);

// The tool is about to wait for a key: with the supply off, what is queued (the question)
// goes out first, waiting for the reader if need be.
void console_output_before_input(void);

// On the way out by a signal: what the readers take at once, without waiting.
void console_output_salvage(void);

#endif
