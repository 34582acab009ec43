// Parallel-port registers as the tools see them: one byte at a time, at I/O addresses
// base, base + 1 (status, read only) and base + 2.
#ifndef PLATFORM_PORT_REGISTERS_H
#define PLATFORM_PORT_REGISTERS_H

#include <cstddef>
#include <cstdint>

// Base addresses of LPT1, LPT2 and LPT3, 0 where a port is absent.
void port_table_read(uint16_t ports[3]);

// Takes the port at `base` for this process. Returns 0, or -1 with the reason in `reason`.
// No register is read or written before this succeeds.
int port_acquire(int lpt_number, unsigned base, char *reason, size_t reason_size);

uint8_t port_read_byte(unsigned io_address);
void port_write_byte(unsigned io_address, uint8_t value);

// The sequence that switches the programming supply off and idles the lines. It runs when
// the process is stopped by a signal or a failed register access while the supply may be on.
void port_set_power_down(void (*power_down)(void));

#endif
