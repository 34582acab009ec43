// gangor's screen, when standard output is a terminal: one line per port in port order,
// redrawn over itself as the runs go (at most every 100 ms) with each run's step, its
// progress, the device and the serial number, then PASS, FAIL, NOT PROGRAMMED or RUN AGAIN
// with the reason; under them the totals of the tray and of the session. At the tray's end
// the moving lines are erased and the tray's lines written as they ended, to stay.
// Everything goes through a non-blocking descriptor of its own, so that a terminal that does
// not take output (Ctrl-S, a stopped job) never holds gangor while runs go: what it does not
// take waits, and a redraw waits for it. Colour unless NO_COLOR is set; under TERM=dumb (or
// none) no escape sequence at all, and only the tray's end is shown.
#ifndef GANGOR_SCREEN_H
#define GANGOR_SCREEN_H

#include <cstdint>
#include <string>

#include "gangor/command_line.h"
#include "gangor/held_signals.h"
#include "gangor/port_progress.h"
#include "production/run_outcome.h"

struct screen {
  int fd;                   // our own descriptor of standard output's terminal, or -1: none
  bool redraws;             // the terminal takes cursor moves and erases
  bool colour;
  bool verbose;             // each run's output shown above the lines as it ends
  const char *log_path;     // the session log that keeps each run's output, or nullptr
  std::string queued;       // what the terminal has not taken yet, in order
  int frame_lines;          // the moving lines standing above the cursor
  bool changed;             // since they were drawn
  int64_t drawn_ms;
  int tray;                 // from 1
  std::string ports;        // "1,2,3"
  int count;
  int lpt[GANGOR_MAX_PORTS];
  struct port_progress at[GANGOR_MAX_PORTS];
  bool ended[GANGOR_MAX_PORTS];
  enum run_outcome outcome[GANGOR_MAX_PORTS];
  std::string report[GANGOR_MAX_PORTS];  // gangor's line for the port, after "LPTn: "
  int tray_count[OUTCOME_UNKNOWN + 1];
  int session_count[OUTCOME_UNKNOWN + 1];
  std::string after;        // said under the tray's lines at its end
};

// Whether there is a screen: standard output a terminal we can write to.
bool screen_open(struct screen *screen, bool verbose, const char *log_path);

// A tray on the ports of the request begins.
void screen_begin_tray(struct screen *screen, const struct gangor_request *request);

// A line of the progress channel of the run on the tray's `index`-th port.
void screen_heard(struct screen *screen, int index, const char *line);

// That run has ended: its outcome and gangor's line for it after "LPTn: "; its output (each
// line after "LPTn: ") and gangor's own lines about it (`errors`). The output is shown with
// --verbose, and at the tray's end when no session log keeps it and the part is not
// programmed; gangor's lines are always shown.
void screen_port_ended(struct screen *screen, int index, enum run_outcome outcome, const std::string &report,
                       const std::string &output, const std::string &errors);

// Before each wait for the runs: writes what the terminal takes and redraws when due; the
// wait's length (ms, or -1) and the descriptor to wait on for writing (or -1).
int screen_turn(struct screen *screen, int *write_fd);

// The tray's lines as they ended, its totals and the session's, written whole: waits for the
// terminal, now that no run goes. 0, or a terminating signal that came meanwhile (the rest
// is then left unwritten).
int screen_end_tray(struct screen *screen, const struct held_signals *signals);

// Whether the operator wants another tray: asked when standard input is a terminal, Enter
// for yes, q (or the end of input) for no; false at once otherwise. `sig`: a terminating
// signal that came instead, or 0.
bool screen_next_tray(struct screen *screen, const struct held_signals *signals, int *sig);

#endif
