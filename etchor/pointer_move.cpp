#include "etchor/pointer_move.h"

#include <cstdint>

#include "link/device_commands.h"
#include "link/wait_times.h"

namespace {

// Each bit of a command or a data word waits the same.
const int bit_waits = DATA_LINE_SETTLE_USEC + CLOCK_LOW_USEC + CLOCK_HIGH_USEC;
const int increment_waits = 8 * bit_waits + ADDRESS_COMMAND_USEC;
const int load_address_waits =
    8 * bit_waits + ADDRESS_COMMAND_USEC + COMMAND_TO_WORD_USEC + 16 * bit_waits + WORD_TO_NEXT_USEC;

}  // namespace

// A tie goes to the increments: the same waits in fewer register accesses.
const int most_increments_for_a_gap = load_address_waits / increment_waits;

bool move_address_pointer(const struct programmer_link *link, int from, int to) {
  int gap = to - from;
  if (gap > most_increments_for_a_gap) return load_address(link, static_cast<uint16_t>(to));
  for (; gap > 0; gap--)
    if (!increment_address(link)) return false;
  return true;
}
