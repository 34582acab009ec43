// Bit-level transfers over the programmer's clock and data lines, every bit sent checked
// against its echo. Bits travel least significant first.
#ifndef LINK_SERIAL_LINK_H
#define LINK_SERIAL_LINK_H

#include <cstdint>

#include "link/programmer_link.h"

// True when all 8 bits came back, false at the first that did not.
bool send_command(const struct programmer_link *link, uint16_t command);
// All 8 bits with every access and wait of an echoed send_command, whatever comes back: a
// transfer of fixed length for timing. True when every bit came back.
bool send_command_whole(const struct programmer_link *link, uint16_t command);
// True when all 16 bits came back, false at the first that did not.
bool send_data(const struct programmer_link *link, uint16_t data);
// The 16 bits the device sends; a receive has no check.
uint16_t read_data(const struct programmer_link *link);

#endif
