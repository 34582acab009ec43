#include "siphor/device_read.h"

#include "link/device_commands.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "link/serial_link.h"

// The device needs its supply settled before the first command.
#define SUPPLY_SETTLE_USEC 0x50

// A read whose command was not echoed gets no answer: what would come back is the idle line,
// not the device's word, and it must not go into the image as if it had been read.
static int read_word(uint16_t *word) {
  if (send_command(CMD_READ_DATA) == 0) return 0;
  *word = read_data();
  return 1;
}

static int supply_off_with(int result) {
  v_prog(0);
  return result;
}

int read_device(uint16_t *u_data, uint16_t *c_data) {
  set_lines_low();
  v_prog(1);
  usec_delay(SUPPLY_SETTLE_USEC);

  if (reset_address_pointer() == 0) return supply_off_with(TRANSMISSION_ERROR);
  for (address = 0; address < USER_WORDS; address++) {
    if (read_word(&data_read) == 0) return supply_off_with(TRANSMISSION_ERROR);
    u_data[address] = data_read;
    if (increment_address() == 0) return supply_off_with(TRANSMISSION_ERROR);
  }

  if (load_address(CONFIG_BASE_ADDRESS) == 0) return supply_off_with(-TRANSMISSION_ERROR);
  for (address = 0; address < CONFIG_WORDS; address++) {
    if (read_word(&data_read) == 0) return supply_off_with(-TRANSMISSION_ERROR);
    c_data[address] = data_read;
    if (increment_address() == 0) return supply_off_with(-TRANSMISSION_ERROR);
  }

  if (load_address(ID_ADDRESS) == 0) return supply_off_with(-TRANSMISSION_ERROR);
  uint16_t id = 0;
  if (read_word(&id) == 0) return supply_off_with(-TRANSMISSION_ERROR);
  device_id = id;
  return supply_off_with(0);
}
