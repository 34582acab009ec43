/*
 * Reads the identification word, either on a supply already on or within a power cycle of its own
 * that wraps the same read and reports to the progress channel.
 */
#include "common/identification_read.h"

#include "common/identification_report.h"
#include "console/progress_channel.h"
#include "device/family.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"

bool read_identification(const struct programmer_link *link, uint16_t *id) {
  uint16_t word = 0;
  // The read cycle runs only if the address load succeeded; `word` keeps a failed read out of
  // `*id`.
  if (!load_address(link, ID_ADDRESS) || !read_cycle_checked(link, &word)) return false;
  *id = word;
  return true;
}

bool read_identification_powered(const struct programmer_link *link, uint16_t *id) {
  progress_channel_say("step", "identifying");
  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  bool read = read_identification(link, id);
  // Switched off before the result is looked at, so a failed read leaves no supply on.
  supply_off(link);
  if (read) {
    char name[64];
    name_identification(*id, name, sizeof name);
    progress_channel_say("device", name);
  }
  return read;
}
