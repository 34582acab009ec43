#include "tests/sim/sim_drive.h"

#include "link/device_commands.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/port_registers.h"
#include "sim/virtual_programmer.h"

void power_up() {
  set_lines_low();
  v_prog(1);
}

void power_down() {
  v_prog(0);
  set_lines_low();
}

void program_here(uint16_t word, int pulses) {
  load_data(word);
  for (int i = 0; i < pulses; i++) program_cycle(1);
}

uint16_t read_at(uint16_t address) {
  load_address(address);
  return read_cycle();
}

void write_data_register(uint8_t value) { port_write_byte(DATA_REGISTER(lpt_base), value); }
void write_control_register(uint8_t value) { port_write_byte(CONTROL_REGISTER(lpt_base), value); }
uint8_t read_status_register() { return port_read_byte(STATUS_REGISTER(lpt_base)); }

bool violation_logged(const std::string &text) {
  for (const auto &v : vp::violations())
    if (v.find(text) != std::string::npos) return true;
  return false;
}
