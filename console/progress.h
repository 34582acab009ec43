// A one-line progress indicator on standard error while a device pass runs: only when
// standard error is a terminal that has the tool in the foreground, and never on standard
// output. Under TERM=dumb it is drawn and erased with carriage returns and spaces alone. A draw never holds up a pass: what a stopped terminal (Ctrl-S) does not take at
// once is dropped. Between draws the cursor stands at the start of the line, so even a
// message that does not erase it first writes over it.
#ifndef CONSOLE_PROGRESS_H
#define CONSOLE_PROGRESS_H

// A pass of `total` words named `pass` (kept, not copied) starts; nothing shows before its
// first word.
void progress_begin(const char *pass, long total);
// `done` words of the pass are done: draws at the first call of the pass and then at most
// every 100 ms.
void progress_word(long done);
// Erases the indicator if it shows, and ends the pass. Never waits: what a stopped terminal
// does not take goes out with the console's queued output, before the next line.
void progress_end(void);
// The same, async-signal-safe: what the terminal does not take at once is dropped.
void progress_erase(void);

#endif
