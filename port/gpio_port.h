// A programmer on a board's GPIO lines (Linux's GPIO character device, /dev/gpiochipN), through
// a level shifter: six lines, each standing in for the parallel-port pin the programmer's
// cable would have and carrying that pin's level (pin 1, the clock, inverted from control bit
// 0 as the port inverts it). Only a port map line places one:
//   1 gpio chip=gpiochip0 vdd=17 vpp=27 drive=22 data-out=23 clock=24 data-in=25 [active-low=vpp,...]
// chip= is a name under /dev, a number or a path; active-low= names the lines a buffer between
// board and programmer inverts, whose levels are then inverted here again.
#ifndef PORT_GPIO_PORT_H
#define PORT_GPIO_PORT_H

#include "port/port_interface.h"

// Find sees LPTn when its map line names the kind and the chip's node is there; acquire opens
// the chip and takes the five outputs in one request, idle from the start (supply off, clock
// at rest), and data in, all in the tool's name. Data and control read back from a copy of
// what was written; each write sets all five outputs at once from it.
extern const struct port_interface gpio_port;

#endif
