// Console keyboard: polled and blocking single-key reads without echo.
// On a terminal the tool's modes (non-canonical, no echo) are set only once the tool reads
// keys, and only while it is in the terminal's foreground process group: a tool in the
// background never reads the terminal where it merely looks for a key, so it is never
// stopped there (SIGTTIN, SIGTTOU).
#ifndef CONSOLE_KEYBOARD_H
#define CONSOLE_KEYBOARD_H

// Not a key: what getch returns at the end of input.
#define NO_KEY (-1)

// Non-zero when a key is waiting. False at the end of input, and in the background.
int kbhit(void);
// Reads one key without echo, waiting for it; NO_KEY at the end of input. In the background
// it waits (stopped by the terminal) until the tool is brought to the foreground.
int getch(void);
// The most keys one drain throws away: more than a terminal or a pipe holds of keys typed
// ahead, so only input that never ends (yes |, < /dev/zero) reaches it.
#define DRAIN_LIMIT 16384
// Throws away the keys that are waiting now, and those that keep arriving while it does, so
// that none answers a later question: it ends once no key has come for a moment (50 ms), at
// the end of input, or after DRAIN_LIMIT keys. Returns how many.
int drain_keyboard(void);
// drain_keyboard before a question: false when it stopped at DRAIN_LIMIT with keys still
// waiting, a stream whose next key must not be taken for an answer either.
bool drain_before_question(void);

// The tool reads keys: on a terminal, its modes are set now if the tool is in the foreground,
// else as soon as it gets there. The first key read does the same.
void keyboard_begin(void);
// Puts back what the tool changed of the terminal's modes. Async-signal-safe; safe to call
// more than once; never stops the process, also in the background.
void keyboard_restore(void);
// Puts the terminal back for good: the run is ending. Async-signal-safe.
void keyboard_end(void);
// Applies the tool's terminal modes again if it reads keys and is in the foreground (after
// the process was stopped and continued). Async-signal-safe.
void keyboard_reapply(void);

// A key press that arrives from the virtual programmer rather than from standard input.
void keyboard_inject(int key);

#endif
