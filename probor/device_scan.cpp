#include "probor/device_scan.h"

#include <cstdio>

#include "common/device_types.h"
#include "common/identification_read.h"
#include "common/identification_report.h"
#include "common/messages.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "platform/progress.h"
#include "probor/exit_status.h"

namespace {

// As siphor's read: a lost read must not count as a word the device sent.
enum sequence_error read_areas(const struct programmer_link *link, struct device_image *image, int user_words,
                               struct sequence_result *r) {
  progress_begin("reading", user_words);
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address < user_words; r->address++) {
    if (!read_cycle_checked(link, &r->data_read)) return TRANSMISSION_ERROR;
    image->user_data[r->address] = r->data_read;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    progress_word(r->address + 1);
  }
  r->area = CONFIG_AREA;
  r->address = 0;
  if (!load_address(link, CONFIG_BASE_ADDRESS)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address < CONFIG_WORDS; r->address++) {
    if (!read_cycle_checked(link, &r->data_read)) return TRANSMISSION_ERROR;
    image->config_data[r->address] = r->data_read;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
  }
  return SEQUENCE_OK;
}

}  // namespace

int read_and_report_identification(const struct programmer_link *link, uint16_t *id) {
  printf("Reading device...\n");
  if (!read_identification_powered(link, id)) {
    printf("Device read error at the identification word\n");
    printf("%s\n", program_errors[TRANSMISSION_ERROR]);
    return PROBOR_READ_FAILED;
  }
  print_identification(stdout, *id);
  return PROBOR_OK;
}

int program_words_of_id(uint16_t id) {
  const struct device_type *type = device_type_of_id(id);
  return type != nullptr ? type->program_words : USER_WORDS;
}

struct sequence_result scan_device(const struct programmer_link *link, struct device_image *image, int user_words) {
  struct sequence_result r = {SEQUENCE_OK, USER_AREA, 0, 0};
  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  r.error = read_areas(link, image, user_words, &r);
  // Gone before the report on standard output.
  progress_end();
  supply_off(link);
  set_lines_low();
  return r;
}

int scan_and_report(const struct programmer_link *link, struct device_image *image, int user_words) {
  struct sequence_result r = scan_device(link, image, user_words);
  if (r.error == SEQUENCE_OK) return PROBOR_OK;
  if (r.area == USER_AREA)
    printf("Device read error at address 0x%4.4x\n", static_cast<unsigned>(r.address));
  else
    printf("Device read error at config address 0x%4.4x\n", static_cast<unsigned>(r.address));
  printf("%s\n", program_errors[r.error]);
  return PROBOR_READ_FAILED;
}
