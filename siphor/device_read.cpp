#include "siphor/device_read.h"

#include "link/device_commands.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/progress.h"

// The device needs its supply settled before the first command.
#define SUPPLY_SETTLE_USEC 0x50

namespace {

// Every read checks its command's echo: a lost read must not go into the image as if the
// device had sent it. The result as read_device gives it; the supply is left on.
int read_areas(uint16_t *u_data, uint16_t *c_data) {
  progress_begin("reading", USER_WORDS);
  if (reset_address_pointer() == 0) return TRANSMISSION_ERROR;
  for (address = 0; address < USER_WORDS; address++) {
    if (read_cycle_checked(&data_read) == 0) return TRANSMISSION_ERROR;
    u_data[address] = data_read;
    if (increment_address() == 0) return TRANSMISSION_ERROR;
    progress_word(address + 1);
  }

  if (load_address(CONFIG_BASE_ADDRESS) == 0) return -TRANSMISSION_ERROR;
  for (address = 0; address < CONFIG_WORDS; address++) {
    if (read_cycle_checked(&data_read) == 0) return -TRANSMISSION_ERROR;
    c_data[address] = data_read;
    if (increment_address() == 0) return -TRANSMISSION_ERROR;
  }

  if (load_address(ID_ADDRESS) == 0) return -TRANSMISSION_ERROR;
  uint16_t id = 0;
  if (read_cycle_checked(&id) == 0) return -TRANSMISSION_ERROR;
  device_id = id;
  return 0;
}

}  // namespace

int read_device(uint16_t *u_data, uint16_t *c_data) {
  set_lines_low();
  v_prog(1);
  usec_delay(SUPPLY_SETTLE_USEC);
  int result = read_areas(u_data, c_data);
  // Gone before the report on standard output.
  progress_end();
  return supply_off_with(result);
}
