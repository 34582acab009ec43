#include "probor/device_scan.h"

#include <cstdio>

#include "common/device_types.h"
#include "common/identification_read.h"
#include "common/identification_report.h"
#include "link/port_lines.h"
#include "common/memory_read.h"
#include "common/messages.h"
#include "probor/exit_status.h"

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
  struct sequence_result r = read_memory_powered(link, image, user_words, nullptr);
  set_lines_low();
  return r;
}

int scan_and_report(const struct programmer_link *link, struct device_image *image, int user_words) {
  struct sequence_result r = scan_device(link, image, user_words);
  if (r.error == SEQUENCE_OK) return PROBOR_OK;
  print_read_error(&r);
  return PROBOR_READ_FAILED;
}
