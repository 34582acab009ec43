// One etchor run per port, all at once, in process groups of their own (so that a terminal's
// Ctrl-C reaches gangor alone, which passes it on once). Each run writes its record into the
// record file itself and hands gangor its line through a descriptor; its output goes to an
// anonymous file of gangor's, and it holds one end of a pipe whose other end only gangor
// has, so that it stops as on SIGTERM once gangor is gone, however gangor ended. Nothing is
// made, opened or removed by name for a run: there is nothing in TMPDIR to swap or to fill.
// For a screen, each run also says where it is on a pipe of its own (etchor --progress-fd),
// read as it goes while gangor waits for the runs and their signals in one poll.
#ifndef GANGOR_PORT_RUNS_H
#define GANGOR_PORT_RUNS_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "gangor/command_line.h"
#include "gangor/held_signals.h"

struct port_run {
  int lpt;
  bool started;        // it reached etchor
  int start_error;     // why it did not (an errno), or 0: gangor was stopped before it
  pid_t pid;           // while it runs, else 0
  int wait_status;     // once it has ended
  int output_fd;       // its standard output and error, or -1
  int record_fd;       // its record line (etchor --record-fd), or -1
  int watch_fd;        // while it runs: the pipe's end whose closing stops it, else -1
  int progress_fd;     // the read end of its progress channel until that closes, or -1
  char heard[256];     // the start of a progress line not ended yet
  size_t heard_used;
  int serial_fd;       // the serial-number file gangor made for it (the store's number), or -1
  const char *held_back;   // why gangor did not start it (its number from the store), or nullptr
  int held_back_status;    // the status its record then gives
  int64_t started_ms;  // the wall clock at its start, in ms since 1970
  int64_t started_ns;  // the monotonic clock then
};

struct gang {
  struct port_run runs[GANGOR_MAX_PORTS];
  int count;
  struct held_signals signals;
  int signal_number;  // the first terminating signal that came, or 0
  bool progress;      // each run to say where it is (a screen shows it)
  // Before each run starts (its record_fd and serial_fd may be given here): false keeps it
  // from starting, its held_back saying why. nullptr: every run starts.
  bool (*prepare)(struct port_run *run, void *context);
  void *prepare_context;
};

// What wait_for_runs tells, and asks, as it waits.
struct run_watch {
  void (*ended)(struct port_run *run, void *context);
  // A line of the run's progress channel, without its line end.
  void (*heard)(struct port_run *run, const char *line, void *context);
  // Before each wait: how long the wait may last (ms, -1 for as long as it takes) and, in
  // `write_fd`, a descriptor whose room to write is waited for as well (or -1).
  int (*turn)(void *context, int *write_fd);
  void *context;
};

// The serial-number file the run is given: the request's, or the one gangor made for it
// ("/dev/fd/N", the same descriptor in gangor and in the run); "" for none.
std::string run_serial_path(const struct port_run *run, const struct gangor_request *request);

// The etchor to run, in `path`: `given` if not null, else the one beside this program, else
// "etchor". Whether it can be run; if not, errno says why.
bool choose_etchor(const char *given, char *path, size_t size);

// Starts `etchor` on every port of the request. A port whose run cannot be started, or whose
// turn comes after a terminating signal (which is passed on to the runs started), is not
// started; nothing here waits for a run.
void start_runs(struct gang *gang, const struct gangor_request *request, const char *etchor);

// Waits until every run has ended, calling `ended` for each as it does (for one not started,
// first), after the last of its progress lines; a terminating signal is passed on to every
// run still going, each of which then switches its supply off, writes its record and ends by
// it. The watch's `heard` and `turn` may be nullptr.
void wait_for_runs(struct gang *gang, const struct run_watch *watch);

// The run's descriptors closed, once it has been reported.
void close_run(struct port_run *run);

#endif
