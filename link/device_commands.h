// The device's eight commands and the wrappers that fix the waits around them. Each result
// is whether the code (and its word) came back on the echo; the callers decide what a
// missing echo means.
#ifndef LINK_DEVICE_COMMANDS_H
#define LINK_DEVICE_COMMANDS_H

#include <cstdint>

#include "link/programmer_link.h"

#define CMD_RESET_ADDRESS 0x00
#define CMD_LOAD_DATA 0x02
#define CMD_READ_DATA 0x04
#define CMD_INCREMENT_ADDRESS 0x06
#define CMD_BEGIN_PROGRAMMING 0x08
#define CMD_LOAD_ADDRESS 0x0A
#define CMD_READ_ADDRESS 0x0C  // no tool reads the address back
#define CMD_END_PROGRAMMING 0x0E

bool reset_address_pointer(const struct programmer_link *link);
bool increment_address(const struct programmer_link *link);
bool load_address(const struct programmer_link *link, uint16_t address);
bool load_data(const struct programmer_link *link, uint16_t data);
// The echo of code 4 is not looked at: the word is received whatever it was.
uint16_t read_cycle(const struct programmer_link *link);
// read_cycle with the echo of code 4 checked: false when it failed (the word is then neither
// received nor stored), else true with the word received.
bool read_cycle_checked(const struct programmer_link *link, uint16_t *word);
// Code 8, the pulse (PROGRAMMING_PULSE_USEC), and code 14 when `send_end`. False when code 8
// was not echoed (nothing more is sent then).
bool program_cycle(const struct programmer_link *link, bool send_end);
// The same whatever the echoes.
void program_cycle_ignore_errors(const struct programmer_link *link, bool send_end);
// The cycle metror times: code 8 sent whole whatever the echo, then the pulse, so it
// holds the same waits and register accesses on a present, unpowered or absent device.
// True when code 8 was echoed.
bool program_cycle_whole(const struct programmer_link *link);

#endif
