#include "siphor/device_read.h"

#include "common/identification_read.h"
#include "common/memory_read.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "platform/progress.h"

namespace {

// The supply is left on.
enum sequence_error read_areas(const struct programmer_link *link, struct device_image *image,
                               uint16_t *device_id, struct sequence_result *r) {
  enum sequence_error error = read_memory_areas(link, image, USER_WORDS, r);
  if (error != SEQUENCE_OK) return error;
  // The identification word counts to the configuration area.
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
