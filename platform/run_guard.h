// What keeps every way out of a tool safe: the programming supply switched off and the
// terminal restored on a normal exit, a terminating signal or a failed register access.
#ifndef PLATFORM_RUN_GUARD_H
#define PLATFORM_RUN_GUARD_H

// First call of every tool: console line-buffered, keyboard modes, signal handlers, exit hook.
void platform_begin(void);

// Terminating signals are acted on here, in normal context, never inside a register access
// or a half-finished sequence step. Port accesses, keyboard waits and file line I/O call it.
void run_guard_checkpoint(void);

// True while shutting down; nested failures are then ignored so the power-down can finish.
bool run_guard_shutting_down(void);

// Used by the port layer: the data register last written holds a supply line.
void run_guard_note_supply(bool may_be_on);
// Used by the port layer around each backend access.
void run_guard_inside_access(bool inside);

// Runs the registered power-down (if the supply may be on), restores the terminal and
// releases the backend. Safe to call more than once.
void run_guard_make_safe(void);

#endif
