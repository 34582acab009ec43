// Port table, calibrated busy wait, idle lines and the two supply sequences.
#ifndef LINK_PORT_LINES_H
#define LINK_PORT_LINES_H

#include <cstdint>

// Data register bits.
#define DATA_VPP 0x01        // second supply line
#define DATA_DRIVE 0x02      // data drive enable
#define DATA_OUT 0x04        // serial data out
#define DATA_VDD 0x08        // first supply line
// Control register bit 0 is the serial clock; status bit 6 the serial data in.
#define CONTROL_CLOCK 0x01
#define STATUS_DATA_IN 0x40

#define DATA_REGISTER(base) ((unsigned)(uint16_t)(base))
#define STATUS_REGISTER(base) ((unsigned)(uint16_t)(base) + 1u)
#define CONTROL_REGISTER(base) ((unsigned)(uint16_t)(base) + 2u)

void getports(int16_t ports[3]);
// Exactly microseconds x prog_loop_count calls of null_call; the count is the timing contract.
void usec_delay(int16_t microseconds);
void null_call(void);
void set_lines_low(void);
void v_prog(int state);

#endif
