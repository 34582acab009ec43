/*
 * Reads the identification word through the link, either with the supply already on or within its
 * own power cycle.
 */
#include "common/identification_read.h"

#include "device/family.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"

bool read_identification(const struct programmer_link *link, uint16_t *id) {
  uint16_t word = 0;
  if (!load_address(link, ID_ADDRESS) || !read_cycle_checked(link, &word)) return false;
  *id = word;
  return true;
}

bool read_identification_powered(const struct programmer_link *link, uint16_t *id) {
  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  // The result is held so that the supply goes off after a failed read too.
  bool read = read_identification(link, id);
  supply_off(link);
  return read;
}
