// Where a port's run is, as the lines of its progress channel (console/progress_channel.h)
// say: the step, the words of the pass, the device found and the serial number. Each line
// says all it is about, so a line the run dropped is made good by the next.
#ifndef GANGOR_PORT_PROGRESS_H
#define GANGOR_PORT_PROGRESS_H

#include <string>

struct port_progress {
  std::string step;        // as the run names it; "" before its first line
  long done = 0;           // words of the pass, when `counted`
  long total = 0;
  bool counted = false;
  std::string device;      // "PIC17C766 revision 0x000", or "" until identified
  std::string serial;      // "1004", "line 7", or ""
};

// Takes one line of the channel; a line of another kind, or not of its kind's form, changes
// nothing.
void hear_progress(struct port_progress *at, const std::string &line);

// The step for the operator: "taking the port" before the run says anything, "checking",
// "programming", "verifying", "configuration" for the configuration locations, or the run's
// own name for a step it has that these are not.
std::string step_shown(const struct port_progress &at);

#endif
