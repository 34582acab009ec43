// Parallel-port registers as the tools see them: one byte at a time, data, status (read
// only) and control. Every access goes to the instance of port/port_interface.h that
// acquired the port, which alone knows where the port is.
#ifndef PORT_PORT_REGISTERS_H
#define PORT_PORT_REGISTERS_H

#include <cstddef>
#include <cstdint>

struct port_interface;
// The link that drives the port (link/programmer_link.h): handed back to the power-down,
// never looked into.
struct programmer_link;

enum port_register {
  PORT_DATA = 0,     // base
  PORT_STATUS = 1,   // base + 1, read only
  PORT_CONTROL = 2,  // base + 2
};

// Base addresses of LPT1, LPT2 and LPT3, 0 where a port is absent.
void port_table_read(uint16_t ports[3]);
// For the user when the table has no port at all: how to make the system show one; nullptr
// when there is nothing to add.
const char *port_table_hint(void);

// Takes LPTn, whose base the port table gave, for this process through the first linked way
// that can reach it. Returns 0, or -1 with the reason in `reason`. No register is read or
// written before this succeeds. A port comes with whatever its data register was left
// holding: once taken, its supply counts as possibly on (see port_set_supply) until a data
// write with no supply line.
int port_acquire(int lpt_number, unsigned base, char *reason, size_t reason_size);
// The instance that acquired the port, or &no_port.
const struct port_interface *port_acquired(void);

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
