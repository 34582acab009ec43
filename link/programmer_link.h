// What the link needs to drive the programmer, set once by the start-up and passed to every
// operation that waits. The port itself is the port layer's (port/port_registers.h): the
// link names registers, never addresses.
#ifndef LINK_PROGRAMMER_LINK_H
#define LINK_PROGRAMMER_LINK_H

#include <cstdint>

// How a wait is kept (link/waits.h).
enum wait_policy {
  // The delay loop alone, exactly microseconds x delay constant iterations: where nothing
  // needs real time (the virtual programmer's zero-time mode, the counting tests), and for
  // metror, whose job is to time that loop.
  WAITS_COUNTED,
  // The loop, and then the clock: no wait ends before its nominal time, whatever the
  // constant. On every port whose waits must last their real time.
  WAITS_CLOCKED,
};

struct programmer_link {
  // Iterations of the delay loop per microsecond, 0 to 32767.
  int16_t delay_constant;
  enum wait_policy waits;
};

#endif
