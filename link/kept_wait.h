// How one wait is kept, inline: usec_delay (link/usec_delay.cpp) is this and nothing more,
// and bench's copy of usec_delay that times each wait (bench/wait_timer.cpp) runs the same.
#ifndef LINK_KEPT_WAIT_H
#define LINK_KEPT_WAIT_H

#include <cstdint>

#include "link/clock_floor.h"
#include "link/programmer_link.h"
#include "link/waits.h"
#include "platform/clock.h"

// Exactly microseconds x delay constant calls of null_call; none for a negative count.
inline void delay_loop(const struct programmer_link *link, int16_t microseconds) {
  int32_t product = static_cast<int32_t>(microseconds) * static_cast<int32_t>(link->delay_constant);
  uint32_t count = product > 0 ? static_cast<uint32_t>(product) : 0;
  while (count != 0) {
    count--;
    null_call();
  }
}

inline void keep_wait(const struct programmer_link *link, int16_t microseconds) {
  switch (link->waits) {
    case WAITS_COUNTED:
      delay_loop(link, microseconds);
      return;
    case WAITS_CLOCKED: {
      // From the access it follows: the port's own reading of it where the port read the
      // clock, else a new one.
      int64_t start = access_reading_or_now();
      delay_loop(link, microseconds);
      if (microseconds > 0) hold_until_elapsed(start, int64_t{microseconds} * 1000);
      return;
    }
  }
}

#endif
