// Bit-level transfers over the programmer's clock and data lines, every bit sent checked
// against its echo. Bits travel least significant first.
#ifndef LINK_SERIAL_LINK_H
#define LINK_SERIAL_LINK_H

#include <cstdint>

// 1 when all 8 bits came back, 0 at the first that did not.
int send_command(uint16_t command);
// All 8 bits with every access and wait of an echoed send_command, whatever comes back: a
// transfer of fixed length for timing. 1 when every bit came back, else 0.
int send_command_whole(uint16_t command);
// 1 when all 16 bits came back, 0 at the first that did not.
int send_data(uint16_t data);
// The 16 bits the device sends; a receive has no check.
uint16_t read_data(void);

#endif
