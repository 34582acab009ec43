// probor lines: each line of the programmer set in turn and held until a key, with the
// connector pin where it can be measured, for building or repairing a programmer.
#ifndef PROBOR_LINE_TEST_H
#define PROBOR_LINE_TEST_H

#include "link/programmer_link.h"

#define LINE_STEPS 7

// Asks for an empty socket, draining typed-ahead keys first: true for 'y'; false for any
// other key, or at the end of input, which it says on standard error.
bool confirm_socket_empty(void);

// The steps, each held until a key; the data-in line shown as read after each change. True
// when every step was done, false when input ended (said on standard error). Every line low
// and the supply off on return.
bool run_line_steps(const struct programmer_link *link);

#endif
