// Where LPT1 to LPT3 are on Linux: the base addresses of the kernel's parport0 to parport2,
// as /proc/sys/dev/parport/parportN/base-addr gives them.
#ifndef PORT_PROC_PORT_TABLE_H
#define PORT_PROC_PORT_TABLE_H

#include "port/port_properties.h"

struct port_map_line;

// The directory that holds parport0, parport1, ...; /proc/sys/dev/parport unless a test
// points it at a fixture.
void set_port_table_root(const char *root);

// Base address of parport<n>, or 0 when it is absent, unreadable or not a 16-bit number.
unsigned parport_base(int n);

// LPTn is parport<n-1>: its base when that is a parallel port's (port/io_base.h), with
// `where` saying so; else 0. What ppdev and direct I/O find.
unsigned proc_port_find(int lpt_number, struct port_location *where);

// When no port is registered at all (parport_pc is not loaded, so the directory holds no
// parportN or is missing): the advice to load it; else nullptr.
// The same arguments as a kind's absent_hint, which it is for ppdev and direct I/O.
const char *proc_port_table_hint(int lpt_number, const struct port_map_line *line);

#endif
