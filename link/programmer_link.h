// What the link needs to drive the programmer, set once by the start-up and passed to every
// operation that waits. The port itself is the platform's (platform/port_registers.h): the
// link names registers, never addresses.
#ifndef LINK_PROGRAMMER_LINK_H
#define LINK_PROGRAMMER_LINK_H

#include <cstdint>

struct programmer_link {
  // Iterations of the delay loop per microsecond, 0 to 32767.
  int16_t delay_constant;
};

#endif
