#include "siphor/device_read.h"

#include "common/identification_read.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "platform/progress.h"

namespace {

// Every read checks its command's echo: a lost read must not go into the image as if the
// device had sent it. The supply is left on.
enum sequence_error read_areas(const struct programmer_link *link, struct device_image *image,
                               uint16_t *device_id, struct sequence_result *r) {
  progress_begin("reading", USER_WORDS);
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address < USER_WORDS; r->address++) {
    if (!read_cycle_checked(link, &r->data_read)) return TRANSMISSION_ERROR;
    image->user_data[r->address] = r->data_read;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    progress_word(r->address + 1);
  }

  r->area = CONFIG_AREA;
  if (!load_address(link, CONFIG_BASE_ADDRESS)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address < CONFIG_WORDS; r->address++) {
    if (!read_cycle_checked(link, &r->data_read)) return TRANSMISSION_ERROR;
    image->config_data[r->address] = r->data_read;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
  }

  if (!read_identification(link, device_id)) return TRANSMISSION_ERROR;
  return SEQUENCE_OK;
}

}  // namespace

struct sequence_result read_device(const struct programmer_link *link, struct device_image *image,
                                   uint16_t *device_id) {
  struct sequence_result r = {SEQUENCE_OK, USER_AREA, 0, 0};
  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  r.error = read_areas(link, image, device_id, &r);
  // Gone before the report on standard output.
  progress_end();
  supply_off(link);
  return r;
}
