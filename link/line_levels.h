// The programmer's lines one at a time, for a line test with the socket empty: no serial
// transfer, only levels held until the next change.
#ifndef LINK_LINE_LEVELS_H
#define LINK_LINE_LEVELS_H

#include <cstdint>

#include "link/programmer_link.h"

// Sets the data register to `data` (bits of link/port_lines.h). Vpp never goes on without
// Vdd: Vdd goes first when Vpp is asked for, and a Vpp switched off goes in the power-down
// order; a Vpp switched on is followed by the power-up's VPP_RISE_USEC. The clock is left as it was.
void set_data_lines(const struct programmer_link *link, uint8_t data);
// The clock at rest (high, control bit 0 set) or low (bit 0 clear); control bits 1 to 4 kept.
void set_clock_line(bool high);
// The data-in line (status bit 6) as it reads now.
bool data_in_line(void);

#endif
