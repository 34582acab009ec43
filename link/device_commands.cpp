#include "link/device_commands.h"

#include "link/port_lines.h"
#include "link/serial_link.h"

int reset_address_pointer(void) {
  int result = send_command(CMD_RESET_ADDRESS);
  usec_delay(40);
  return result;
}

int increment_address(void) {
  int result = send_command(CMD_INCREMENT_ADDRESS);
  usec_delay(40);
  return result;
}

int load_address(uint16_t address) {
  int result = send_command(CMD_LOAD_ADDRESS);
  usec_delay(40);
  if (result == 0) return 0;
  return send_data(address);
}

// The echo of code 12 is not looked at: the word is received whatever it was.
uint16_t read_address(void) {
  send_command(CMD_READ_ADDRESS);
  usec_delay(60);
  return read_data();
}

int load_data(uint16_t data) {
  if (send_command(CMD_LOAD_DATA) == 0) return 0;
  return send_data(data);
}

// The echo of code 4 is not looked at.
uint16_t read_cycle(void) {
  send_command(CMD_READ_DATA);
  return read_data();
}

// A read whose command was not echoed gets no answer: what would come back is the idle
// line, not the device's word.
int read_cycle_checked(uint16_t *word) {
  if (send_command(CMD_READ_DATA) == 0) return 0;
  *word = read_data();
  return 1;
}

// The pulse lasts the 100 us wait; without code 14 the next command ends it.
int program_cycle(int send_end) {
  if (send_command(CMD_BEGIN_PROGRAMMING) == 0) return 0;
  usec_delay(100);
  if (send_end != 0) send_command(CMD_END_PROGRAMMING);
  return 1;
}

int program_cycle_ignore_errors(int send_end) {
  send_command(CMD_BEGIN_PROGRAMMING);
  usec_delay(100);
  if (send_end != 0) send_command(CMD_END_PROGRAMMING);
  return 1;
}

int program_cycle_whole(void) {
  int result = send_command_whole(CMD_BEGIN_PROGRAMMING);
  usec_delay(100);
  return result;
}
