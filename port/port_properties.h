// What an instance tells of the port it finds: where it is, and what its waits need.
#ifndef PORT_PORT_PROPERTIES_H
#define PORT_PORT_PROPERTIES_H

// Where a port is, in words for the user, as the instance that found it puts it. The start-up
// prints it between parentheses: "Using LPT1 ( base address 0x0378 )".
struct port_location {
  char text[160];
};

// What the waits of a run need on a port; the start-up decides the wait policy from it.
enum port_waits {
  // Each wait must last its nominal time: a real port, the virtual programmer under strict.
  PORT_WAITS_REAL_TIME,
  // Nothing on the port keeps time: the virtual programmer's zero-time mode, the test fakes.
  PORT_WAITS_UNTIMED,
};

#endif
