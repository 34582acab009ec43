/*
 * Builds the device's operations from single transfers: a command code goes out, then the wait,
 * the data word or the reply that belongs to it. The address commands keep their wait whatever the
 * echo, while the checked data, read and programming calls stop at a failed code. The two other
 * programming cycles go on regardless, one for callers that ignore echoes and one for timing.
 */
#include "link/device_commands.h"

#include "link/serial_link.h"
#include "link/wait_times.h"
#include "link/waits.h"

bool reset_address_pointer(const struct programmer_link *link) {
  bool echoed = send_command(link, CMD_RESET_ADDRESS);
  usec_delay(link, ADDRESS_COMMAND_USEC);
  return echoed;
}

bool increment_address(const struct programmer_link *link) {
  bool echoed = send_command(link, CMD_INCREMENT_ADDRESS);
  usec_delay(link, ADDRESS_COMMAND_USEC);
  return echoed;
}

bool load_address(const struct programmer_link *link, uint16_t address) {
  bool echoed = send_command(link, CMD_LOAD_ADDRESS);
  usec_delay(link, ADDRESS_COMMAND_USEC);
  // The code was cut off at the bad bit, so the 16 address bits are not sent after it.
  if (!echoed) return false;
  return send_data(link, address);
}

bool load_data(const struct programmer_link *link, uint16_t data) {
  if (!send_command(link, CMD_LOAD_DATA)) return false;
  return send_data(link, data);
}

uint16_t read_cycle(const struct programmer_link *link) {
  send_command(link, CMD_READ_DATA);
  return read_data(link);
}

// A read whose command was not echoed gets no answer: what would come back is the idle
// line, not the device's word.
bool read_cycle_checked(const struct programmer_link *link, uint16_t *word) {
  if (!send_command(link, CMD_READ_DATA)) return false;
  *word = read_data(link);
  return true;
}

// The pulse lasts its wait; without code 14 the next command ends it.
bool program_cycle(const struct programmer_link *link, bool send_end) {
  if (!send_command(link, CMD_BEGIN_PROGRAMMING)) return false;
  // Reached only after a full echo; a failed code 8 returns without waiting out a pulse.
  usec_delay(link, PROGRAMMING_PULSE_USEC);
  if (send_end) send_command(link, CMD_END_PROGRAMMING);
  return true;
}

void program_cycle_ignore_errors(const struct programmer_link *link, bool send_end) {
  send_command(link, CMD_BEGIN_PROGRAMMING);
  // Unlike in program_cycle, the pulse wait is kept even when the code stopped at a bad echo.
  usec_delay(link, PROGRAMMING_PULSE_USEC);
  if (send_end) send_command(link, CMD_END_PROGRAMMING);
}

bool program_cycle_whole(const struct programmer_link *link) {
  bool echoed = send_command_whole(link, CMD_BEGIN_PROGRAMMING);
  usec_delay(link, PROGRAMMING_PULSE_USEC);
  return echoed;
}
