// A one-line progress indicator on standard error while a device pass runs: only when
// standard error is a terminal that has the tool in the foreground, and never on standard
// output. A draw never holds up a pass: what a stopped terminal (Ctrl-S) does not take at
// once is dropped. Between draws the cursor stands at the start of the line, so even a
// message that does not erase it first writes over it.
#ifndef PLATFORM_PROGRESS_H
#define PLATFORM_PROGRESS_H

// A pass of `total` words named `pass` (kept, not copied) starts; nothing shows before its
// first word.
void progress_begin(const char *pass, long total);
// `done` words of the pass are done: draws at the first call of the pass and then at most
// every 100 ms.
void progress_word(long done);
// Erases the indicator if it shows, and ends the pass. When standard output goes to the same
// terminal and that terminal is stopped, waits until it takes the erase, as the next line
// would.
void progress_end(void);
// The same without ever waiting, and async-signal-safe: the run guard's, on every way out.
void progress_erase(void);

#endif
