// A parallel port through the kernel's ppdev driver (/dev/parportN): taken exclusively,
// registers by ioctl, one call per access.
#ifndef PORT_PPDEV_PORT_H
#define PORT_PPDEV_PORT_H

#include "port/port_interface.h"

// The directory of the parportN nodes; /dev unless a test points it at a fixture.
void set_parport_dev_root(const char *root);

// Find sees LPTn when the kernel has registered parport<n-1> (port/proc_port_table.h).
// Acquire opens that parportN, asks for it exclusively and claims it. Unavailable when no node can be used; refused when the node is there but
// would not give the port. The reason names the node, the error and, where there is one,
// the fix.
extern const struct port_interface ppdev_port;

#endif
