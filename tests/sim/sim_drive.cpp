/*
 * Wraps the link layer's calls into short steps for tests, all on the shared test_link. The
 * register helpers bypass the link and go straight to the port.
 */
#include "tests/sim/sim_drive.h"

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "link/waits.h"
#include "port/port_registers.h"
#include "sim/virtual_programmer.h"
#include "tests/support/test_link.h"

void power_up() {
  set_lines_low();
  supply_on(&test_link);
}

void power_down() {
  supply_off(&test_link);
  set_lines_low();
}

// The word is loaded once and each pulse programs that same word; with zero pulses it is loaded
// but not programmed.
void program_here(uint16_t word, int pulses) {
  load_data(&test_link, word);
  for (int i = 0; i < pulses; i++) program_cycle(&test_link, true);
}

uint16_t read_at(uint16_t address) {
  load_address(&test_link, address);
  return read_cycle(&test_link);
}

uint16_t read_address_back() {
  // The command must go out first, and the delay gives the device time before its answer is
  // clocked in.
  send_command(&test_link, CMD_READ_ADDRESS);
  usec_delay(&test_link, 60);
  return read_data(&test_link);
}

void write_data_register(uint8_t value) { port_write_byte(PORT_DATA, value); }
void write_control_register(uint8_t value) { port_write_byte(PORT_CONTROL, value); }
uint8_t read_status_register() { return port_read_byte(PORT_STATUS); }

bool violation_logged(const std::string &text) {
  for (const auto &v : vp::violations())
    if (v.find(text) != std::string::npos) return true;
  return false;
}
