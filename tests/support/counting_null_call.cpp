// The delay loop's null_call for unit tests: it counts, so a wait is checked as an exact
// number of loop iterations instead of by the clock.
#include "link/port_lines.h"
#include "tests/support/fake_port.h"

unsigned long null_call_count = 0;

void null_call(void) { null_call_count++; }
