// A parallel port through direct I/O (ioperm, inb, outb): x86 only, and only for a process
// that has the right (CAP_SYS_RAWIO) on a kernel that still offers ioperm.
#ifndef PORT_DIRECT_IO_PORT_H
#define PORT_DIRECT_IO_PORT_H

#include "port/port_interface.h"

// Find reads LPTn's base as ppdev does (port/proc_port_table.h); acquire asks for the three
// registers there, unavailable, with the reason ("direct I/O: ..."), when the kernel will
// not give them.
extern const struct port_interface direct_io_port;

#endif
