// Console keyboard: polled and blocking single-key reads without echo.
#ifndef PLATFORM_KEYBOARD_H
#define PLATFORM_KEYBOARD_H

// Not a key: what getch returns at the end of input.
#define NO_KEY (-1)

// Non-zero when a key is waiting. False at the end of input.
int kbhit(void);
// Reads one key without echo, waiting for it; NO_KEY at the end of input.
int getch(void);
// Reads and throws away every key that is waiting, so none answers a later question.
void drain_keyboard(void);

// On a terminal: non-canonical, no echo, signals kept. Called by platform_begin.
void keyboard_begin(void);
// Puts the terminal back as it was found. Async-signal-safe; safe to call more than once.
void keyboard_restore(void);
// Puts the terminal back for good: the run is ending. Async-signal-safe.
void keyboard_end(void);
// Applies the tool's terminal modes again (after the process was stopped and continued).
void keyboard_reapply(void);

// A key press that arrives from the virtual programmer rather than from standard input.
void keyboard_inject(int key);

#endif
