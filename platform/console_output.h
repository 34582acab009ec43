// Standard output that a closed pipe or a full disk cannot stop: the tool goes on with its
// device work, the rest of its output is dropped, and the reason is kept for one line on
// standard error at the end (SIGPIPE is ignored, so a closed pipe is an EPIPE here).
#ifndef PLATFORM_CONSOLE_OUTPUT_H
#define PLATFORM_CONSOLE_OUTPUT_H

// Puts stdout, line-buffered, over a writer that completes interrupted and short writes and
// keeps the first failure. Called by platform_begin before anything is printed.
void console_output_begin(void);

// Flushes stdout; if a write to it failed, says so on standard error, naming the tool
// ("etchor: standard output: Broken pipe"). Returns whether standard output was intact.
bool console_output_end(void);

#endif
