// The oscilloscope trigger: the supply switched on, one programming cycle, supply off, again.
#ifndef METROR_TRIGGER_LOOP_H
#define METROR_TRIGGER_LOOP_H

#include "link/programmer_link.h"

// Idles the lines, then runs passes until a key is waiting; at least one pass runs. The
// key is left for the caller to drain. Every pass ends with the supply off.
void run_trigger_loop(const struct programmer_link *link);

#endif
