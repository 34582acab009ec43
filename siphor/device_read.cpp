#include "siphor/device_read.h"

#include "link/device_commands.h"
#include "link/device_image.h"
#include "link/port_lines.h"

// The device needs its supply settled before the first command.
#define SUPPLY_SETTLE_USEC 0x50

// Every read checks its command's echo: a lost read must not go into the image as if the
// device had sent it.
int read_device(uint16_t *u_data, uint16_t *c_data) {
  set_lines_low();
  v_prog(1);
  usec_delay(SUPPLY_SETTLE_USEC);

  if (reset_address_pointer() == 0) return supply_off_with(TRANSMISSION_ERROR);
  for (address = 0; address < USER_WORDS; address++) {
    if (read_cycle_checked(&data_read) == 0) return supply_off_with(TRANSMISSION_ERROR);
    u_data[address] = data_read;
    if (increment_address() == 0) return supply_off_with(TRANSMISSION_ERROR);
  }

  if (load_address(CONFIG_BASE_ADDRESS) == 0) return supply_off_with(-TRANSMISSION_ERROR);
  for (address = 0; address < CONFIG_WORDS; address++) {
    if (read_cycle_checked(&data_read) == 0) return supply_off_with(-TRANSMISSION_ERROR);
    c_data[address] = data_read;
    if (increment_address() == 0) return supply_off_with(-TRANSMISSION_ERROR);
  }

  if (load_address(ID_ADDRESS) == 0) return supply_off_with(-TRANSMISSION_ERROR);
  uint16_t id = 0;
  if (read_cycle_checked(&id) == 0) return supply_off_with(-TRANSMISSION_ERROR);
  device_id = id;
  return supply_off_with(0);
}
