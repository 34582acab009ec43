// The lines of gangor's screen, as text: a port's line while its run goes and once it has
// ended, and the totals of a tray and of the session. Nothing here writes.
#ifndef GANGOR_SCREEN_TEXT_H
#define GANGOR_SCREEN_TEXT_H

#include <string>

#include "gangor/port_progress.h"
#include "production/run_outcome.h"

// What the operator does with the part: "PASS" (programmed), "FAIL" (rejected, set it
// aside), "NOT PROGRAMMED" (untouched: the set-up needs mending), "RUN AGAIN" (a link
// fault, an interruption, an outcome unknown).
const char *outcome_label(enum run_outcome outcome);

// "LPT1  programming      |#####     |  52%  2130/4096 words  PIC17C766 revision 0x000, serial
// 1000", within `width` columns (never the last, where a terminal may wrap), `width` > 0.
std::string running_port_line(int lpt, const struct port_progress &at, int width);

// "LPT2  FAIL             PIC17C766 revision 0x000, ...: rejected (status 2): Reprogram ...":
// the label, then gangor's line for the port after its "LPTn: ". Within `width` columns,
// or whole for 0; the label in its colour with `colour`.
std::string ended_port_line(int lpt, enum run_outcome outcome, const std::string &report, bool colour, int width);

// "1 programmed, 1 rejected, 1 untouched, 0 link fault, 0 interrupted", and the unknown ones
// when there are any.
std::string outcome_counts(const int count[OUTCOME_UNKNOWN + 1]);

// `text` fit for a terminal: control characters (an escape in a file name) shown as '?',
// and cut to `columns` characters when that is not 0.
std::string terminal_text(const std::string &text, size_t columns);

// Lines the same way, each line end kept.
std::string terminal_lines(const std::string &text);

#endif
