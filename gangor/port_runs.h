// One etchor run per port, all at once: started in process groups of their own (so that a
// terminal's Ctrl-C reaches gangor alone, which passes it on once), each with its own record
// and output in a private directory, waited for as each ends.
#ifndef GANGOR_PORT_RUNS_H
#define GANGOR_PORT_RUNS_H

#include <limits.h>
#include <signal.h>
#include <stddef.h>
#include <sys/types.h>

#include "gangor/command_line.h"

struct port_run {
  int lpt;
  pid_t pid;        // while it runs, else 0
  int wait_status;  // once ended
  char record_path[PATH_MAX];
  char output_path[PATH_MAX];
};

struct gang {
  struct port_run runs[GANGOR_MAX_PORTS];
  int count;
  char dir[PATH_MAX - 32];  // the private directory, or "": room left for its files' names
  sigset_t waited;     // the signals the wait takes: SIGCHLD and the terminating ones
  sigset_t before;     // the mask as it was, which each run gets back
  int signal_number;   // the first terminating signal that came, or 0
};

// From now on the terminating signals (those not ignored at the start) and SIGCHLD wait for
// wait_for_runs. First thing in main.
void hold_signals(struct gang *gang);

// The private directory under $TMPDIR (or /tmp); 0, or the errno.
int make_gang_dir(struct gang *gang);

// The etchor to run, in `path`: `given` if not null, else the one beside this program, else
// "etchor". Whether it can be run; if not, errno says why.
bool choose_etchor(const char *given, char *path, size_t size);

// Starts `etchor` on every port of the request; a port whose run cannot be started gets a
// wait status as if it had ended with 127. Nothing here waits.
void start_runs(struct gang *gang, const struct gangor_request *request, const char *etchor);

// Waits until every run has ended, calling `ended` for each as it does; a terminating signal
// is passed on to every run still going (each then switches its supply off and ends by it).
void wait_for_runs(struct gang *gang, void (*ended)(struct port_run *run, void *context), void *context);

// The private directory and what is in it removed.
void remove_gang_dir(struct gang *gang);

// Ends the process by the signal that came, as it would have without gangor's wait.
[[noreturn]] void end_by_signal(struct gang *gang);

#endif
