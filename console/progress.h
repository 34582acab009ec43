// A one-line progress indicator on standard error while a device pass runs: only when
// standard error is a terminal that has the tool in the foreground, and never on standard
// output. Under TERM=dumb it is drawn and erased with carriage returns and spaces alone. A
// draw never holds up a pass: what a stopped terminal (Ctrl-S) does not take at once is
// dropped. Between draws the cursor stands at the start of the line, so even a message that
// does not erase it first writes over it. The passes and activities also go to a front-end's
// progress channel, when there is one (console/progress_channel.h).
#ifndef CONSOLE_PROGRESS_H
#define CONSOLE_PROGRESS_H

// A pass of `total` words named `pass` (kept, not copied) starts at `first_address`; nothing
// shows before its first word.
void progress_begin(const char *pass, long total, long first_address = 0);
// `done` words of the pass are done: draws at the first call of the pass and then at most
// every 100 ms. `next_address`: where the next word is, for a pass that does not take every
// word from address 0 on; -1: at address `done`.
void progress_word(long done, long next_address = -1);
// Something the run does with no words to count (a trigger loop), named for the line that
// says where a signal stopped the run; draws nothing. Ends the pass before it.
void progress_activity(const char *what);
// Erases the indicator if it shows, and ends the pass. Never waits: what a stopped terminal
// does not take goes out with the console's queued output, before the next line.
void progress_end(void);
// Erases it the same way, on the way out: the pass stays what progress_where reports.
void progress_hide(void);
// The same, async-signal-safe: what the terminal does not take at once is dropped.
void progress_erase(void);

// Where the run is, as the passes last reported it.
struct progress_position {
  const char *pass;  // "programming", or an activity
  bool counted;      // a pass of words, for which the three below hold
  long done;         // words of the pass done
  long address;      // of the word after them
  long total;
};
// False outside a pass and an activity. Async-signal-safe.
bool progress_where(struct progress_position *at);

#endif
