// Ports at an x86 I/O base, each LPTn at the base its port table gives: ppdev, direct I/O and
// the virtual programmer (which plays one) take their ports this way.
#ifndef PORT_IO_BASE_H
#define PORT_IO_BASE_H

#include "port/port_properties.h"

// Whether `base` is a parallel port's: 0 marks a missing one, and nothing below 0x0100 is one
// (PCIe cards have their registers anywhere up to 0xFFFF). If it is, `where` says
// "base address 0x0378".
bool io_base_found(unsigned base, struct port_location *where);

#endif
