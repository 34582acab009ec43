// Where a port is, in words for the user, as the instance that found it puts it. The start-up
// prints it between parentheses: "Using LPT1 ( base address 0x0378 )".
#ifndef PORT_PORT_LOCATION_H
#define PORT_PORT_LOCATION_H

struct port_location {
  char text[48];
};

#endif
