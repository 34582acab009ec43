// Parallel-port registers as the tools see them: one byte at a time, data, status (read
// only) and control. Every access goes to the instance of port/port_interface.h that
// acquired the port, which alone knows where the port is.
#ifndef PORT_PORT_REGISTERS_H
#define PORT_PORT_REGISTERS_H

#include <cstddef>
#include <cstdint>

#include "port/port_properties.h"

struct port_interface;
// The link that drives the port (link/programmer_link.h): handed back to the power-down,
// never looked into.
struct programmer_link;

enum port_register {
  PORT_DATA = 0,     // base
  PORT_STATUS = 1,   // base + 1, read only
  PORT_CONTROL = 2,  // base + 2
};

enum port_acquire_result {
  PORT_TAKEN = 0,
  PORT_NOT_FOUND,  // no linked way sees the port: none was asked to take it
  PORT_NOT_TAKEN,  // found, but no way could take it: the reason says why
  PORT_MAP_REFUSED,  // the port map cannot be used: the reason says where and why
};

// Takes LPTn for this process. The port map the build follows (port/port_map.h; PIC17_PORTS
// names another) is read and checked whole first. Then the kind its line for LPTn names, or
// without one each linked way in order, is asked whether it sees the port, and each that
// does tries to take it until one has. `where` is filled in unless the port was not found,
// as the way that took it (or else the first that found it) describes it; `reason` unless
// the port was taken. No register is read or written before this succeeds.
// A port comes with whatever its data register was left holding: once taken, its supply
// counts as possibly on (see port_set_supply) until a data write with no supply line.
enum port_acquire_result port_acquire(int lpt_number, struct port_location *where, char *reason, size_t reason_size);
// The port this run asked port_acquire for, for the run's record: false when it asked for
// none; else its number, and where it is as port_acquire described it (empty when no way
// found it).
bool port_asked(int *lpt_number, struct port_location *where);
// Whether the last port_acquire refused the port map.
bool port_map_refused(void);
// For the user when a port is not found: what would make the system show one, from the kind
// the map named for it or else the first linked way with advice; nullptr when there is
// nothing to add.
const char *port_absent_hint(void);
// The instance that acquired the port, or &no_port.
const struct port_interface *port_acquired(void);
// What the waits need on the port acquired (real time before one is).
enum port_waits port_wait_need(void);

// A failed access does not come back: the supply is switched off (if it may be on), the
// terminal restored and the process ended with status 3.
uint8_t port_read_byte(enum port_register reg);
void port_write_byte(enum port_register reg, uint8_t value);

// How the programmer on the port is made safe: any of the data-register bits
// `supply_lines` set means its supply may be on, and `power_down(link)` switches it off and
// idles the lines; `link` must live as long as the process. The power-down runs when the
// process is stopped by a signal or a failed register access while the supply may be on.
// Set before port_acquire for the port's supply to count from acquisition; may be set again
// to change the power-down.
void port_set_supply(uint8_t supply_lines, void (*power_down)(const struct programmer_link *link),
                     const struct programmer_link *link);

#endif
