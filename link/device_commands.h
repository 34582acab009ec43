// The device's eight commands and the wrappers that fix the waits around them.
#ifndef LINK_DEVICE_COMMANDS_H
#define LINK_DEVICE_COMMANDS_H

#include <cstdint>

#define CMD_RESET_ADDRESS 0x00
#define CMD_LOAD_DATA 0x02
#define CMD_READ_DATA 0x04
#define CMD_INCREMENT_ADDRESS 0x06
#define CMD_BEGIN_PROGRAMMING 0x08
#define CMD_LOAD_ADDRESS 0x0A
#define CMD_READ_ADDRESS 0x0C
#define CMD_END_PROGRAMMING 0x0E

int reset_address_pointer(void);
int increment_address(void);
int load_address(uint16_t address);
uint16_t read_address(void);
int load_data(uint16_t data);
uint16_t read_cycle(void);
// read_cycle with the echo of code 4 checked: 0 when it failed (the word is then neither
// received nor stored), else 1 with the word received.
int read_cycle_checked(uint16_t *word);
int program_cycle(int send_end);
int program_cycle_ignore_errors(int send_end);
// The cycle metror times: code 8 sent whole whatever the echo, then the 100 us pulse, so it
// holds the same waits and register accesses on a present, unpowered or absent device.
// 1 when code 8 was echoed.
int program_cycle_whole(void);

#endif
