// Moving the device's address pointer forward over words a pass leaves alone: by increments
// or by one load address, whichever holds the shorter waits.
#ifndef ETCHOR_POINTER_MOVE_H
#define ETCHOR_POINTER_MOVE_H

#include "link/programmer_link.h"

// Increments that cost no more waits than one load address: a gap of more words is crossed
// with a load address.
extern const int most_increments_for_a_gap;

// Moves the pointer from `from` to `to` (not below `from`; equal: nothing is sent). False when
// a command or word was not echoed.
bool move_address_pointer(const struct programmer_link *link, int from, int to);

#endif
