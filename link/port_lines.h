// The programmer's lines: what each register bit does, the idle state, and the two supply
// sequences.
#ifndef LINK_PORT_LINES_H
#define LINK_PORT_LINES_H

#include <cstdint>

#include "link/programmer_link.h"
#include "link/wait_times.h"

// Data register bits.
#define DATA_VPP 0x01        // second supply line
#define DATA_DRIVE 0x02      // data drive enable
#define DATA_OUT 0x04        // serial data out
#define DATA_VDD 0x08        // first supply line
// Control register bit 0 is the serial clock; status bit 6 the serial data in.
#define CONTROL_CLOCK 0x01
#define STATUS_DATA_IN 0x40

// The two supply lines: either on means the programmer may be powered.
#define DATA_SUPPLY_LINES (DATA_VDD | DATA_VPP)

// Masks over a register value just read. Each keeps what the step must not disturb.
// Sending: the data register without drive and data out (the supply lines and the unused
// bits ride along), so each bit sets only those two.
#define DATA_KEEP_BUT_SERIAL_OUT 0xF9
// Receiving: the data register with the drive let go, so the device can answer.
#define DATA_KEEP_BUT_DRIVE 0xFD
// Control bits 1 to 4 as found, bits 5 to 7 cleared (bit 5 would reverse the data port and
// stop driving the supply lines); with the clock bit cleared for clock 0 ...
#define CONTROL_KEEP_CLOCK_LOW 0x1E
// ... and kept, to be set, for the clock at rest.
#define CONTROL_KEEP 0x1F
// Receiving forms the control values from the data-register value instead: its bits 2 to 5
// pass, bits 6 and 7 are cleared; with bit 0 (the clock) cleared for clock 0 ...
#define RECEIVE_CONTROL_CLOCK_LOW 0x3E
// ... and kept, to be set, for the clock at rest (bit 1, the drive, is already clear).
#define RECEIVE_CONTROL_KEEP 0x3F

// Data register 0x00, clock at rest, control bits 1 to 4 kept. No waits.
void set_lines_low(void);
// The power-up: Vdd, VDD_TO_VPP_USEC, Vpp as well, VPP_RISE_USEC. The callers wait a further
// SUPPLY_SETTLE_USEC before the first command (all three in link/wait_times.h).
void supply_on(const struct programmer_link *link);
// The power-down: the clock at rest, LINES_TO_VPP_OFF_USEC, Vpp off, VPP_OFF_TO_VDD_OFF_USEC,
// Vdd off. Whatever the lines held before.
void supply_off(const struct programmer_link *link);
// For a port just taken, whose data register may hold anything (a killed tool's or a
// driver probe's last write): a supply line found on is switched off in the power-down
// order, Vpp first with Vdd as found, and then the lines are left as set_lines_low leaves
// them. Whether a supply line was on.
bool safe_start(const struct programmer_link *link);

#endif
