// What keeps every way out of a tool safe: the programming supply switched off, the
// terminal restored and the port let go on a normal exit, a terminating signal or a failed
// register access.
#ifndef PLATFORM_RUN_GUARD_H
#define PLATFORM_RUN_GUARD_H

#include <signal.h>

// What became of the supply when a signal stopped the run.
enum stop_supply {
  STOP_NO_PORT_TAKEN,     // the run had not reached the port
  STOP_SUPPLY_OFF,        // switched off (or never on)
  STOP_SUPPLY_MAY_BE_ON,  // the power-down failed
};

// What the run guard does to the console (the terminal's modes, the progress line, the
// queued output) on every way out and around a stop. The console hands its own over when
// the run starts (console/run_start.h); until then each does nothing.
struct run_guard_console {
  void (*restore_modes)(void);   // the terminal's modes as found; async-signal-safe
  void (*reapply_modes)(void);   // the tool's modes again, after a stop; async-signal-safe
  void (*end_modes)(void);       // the modes put back for good; async-signal-safe
  void (*erase_progress)(void);  // the progress line erased, what waits dropped; async-signal-safe
  void (*end_progress)(void);    // the progress line erased, what waits queued
  bool (*end_output)(void);      // everything queued written, waiting for the readers
  void (*salvage_output)(void);  // what the readers take at once, on the way out by a signal
  // After the power-down: the line that says which signal stopped the run, where, and what
  // became of the supply. `in_handler`: async-signal-safe, dropped where not taken at once.
  void (*say_stopped)(int sig, enum stop_supply supply, bool in_handler);
};

// SIGPIPE ignored, signal handlers, exit hook, the signal checkpoint for keyboard and file
// waits; `console` (which must live as long as the process) from now on.
void run_guard_begin(const struct run_guard_console *console);

// Terminating signals are acted on here, in normal context, never inside a register access
// or a half-finished sequence step. Port accesses, keyboard waits and file line I/O call it.
void run_guard_checkpoint(void);

// Used by the port layer. How the port that was acquired is let go on the way out
// (`in_handler`: from a signal handler); `signal_safe`: its accesses and finish(true) may run
// in a signal handler, so a fault that cannot wait for a checkpoint still powers down.
void run_guard_note_port(void (*finish)(bool in_handler), bool signal_safe);
// What switches the supply off and idles the lines.
void run_guard_set_power_down(void (*power_down)(void));
// The data register last written holds a supply line.
void run_guard_note_supply(bool may_be_on);
// Around each access of the instance.
void run_guard_inside_access(bool inside);

// The data register may hold a supply line: nothing may wait now.
bool run_guard_supply_may_be_on(void);
// The supply is off and no port is held (or it was let go): a write may wait for its reader.
bool run_guard_output_may_wait(void);
// The terminating signal that came and is not acted on yet, or 0.
int run_guard_pending_signal(void);
// The signals whose handlers record them for the checkpoint: every one whose default action
// ends the process, but for SIGPIPE, those ignored at the start and those the process's own
// runtime handles (a profiler's SIGPROF).
void run_guard_recorded_signals(sigset_t *set);

// The run ends with `status` however main ends it (not when a signal ends it): a failure
// found on the way out, after the tool printed its result.
void run_guard_end_with_status(int status);

// What is reported last when the run guard ends the run itself (a terminating signal, a
// failed register access), once the supply is off and the stop line said, before the process
// ends: the status as a shell shows it (128 + the signal), the signal or 0, and for a failed
// access the line that said so (nullptr for a signal). It may run in a signal handler:
// async-signal-safe. A fault acted on in the handler is reported only where the handler could
// power down (a port whose calls are signal-safe, or none taken); through the virtual
// programmer the supply ends with the process, and nothing is reported.
void run_guard_set_last_report(void (*report)(void *context, int status, int signal_number, const char *message),
                               void *context);

// Runs the power-down (if the supply may be on), restores the terminal and finishes the
// port. Safe to call more than once.
void run_guard_make_safe(void);

// A register access failed: tries to switch the supply off, restores the terminal and ends
// the process with status 3. Returns only while the process is already shutting down, so
// that the rest of the power-down is still tried.
void port_access_failed(const char *what, int error_number);

#endif
