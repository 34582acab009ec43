// What the link needs to drive the programmer, set once by the start-up and passed to every
// operation that waits. The port itself is the port layer's (port/port_registers.h): the
// link names registers, never addresses.
#ifndef LINK_PROGRAMMER_LINK_H
#define LINK_PROGRAMMER_LINK_H

#include <cstdint>

// What a tool asks of its waits, in its command-line description (common/start_up.h).
enum wait_request {
  // Kept as the port needs them: etchor, siphor, probor.
  WAITS_AS_THE_PORT_NEEDS,
  // The delay loop's alone, on any port: metror, which times that loop.
  WAITS_OF_THE_LOOP_ALONE,
};

// How a wait is kept (link/waits.h), decided once by the start-up (choose_waits) from what
// the port needs and what the tool asks.
enum wait_policy {
  // The delay loop alone, exactly microseconds x delay constant iterations: where nothing
  // needs real time (the virtual programmer's zero-time mode, the counting tests), and for
  // metror, whose job is to time that loop.
  WAITS_COUNTED,
  // The loop, and then the clock: no wait ends before its nominal time, whatever the
  // constant. On every port whose waits must last their real time, for every tool but metror.
  WAITS_CLOCKED,
};

struct programmer_link {
  // Iterations of the delay loop per microsecond, 0 to 32767.
  int16_t delay_constant;
  enum wait_policy waits;
  // The port's waits must last their real time, whatever the policy: only then is the delay
  // constant checked (check_delay_constant).
  bool port_needs_real_time;
};

#endif
