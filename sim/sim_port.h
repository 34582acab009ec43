// The virtual programmer behind port/port_interface.h. Linking sim_port makes it the
// executable's only port (it defines linked_ports).
#ifndef SIM_SIM_PORT_H
#define SIM_SIM_PORT_H

#include "port/port_interface.h"

extern const struct port_interface virtual_programmer_port;

#endif
