/*
 * Copies a device's program memory and configuration words into an image over the programmer link,
 * one checked word at a time. read_memory_powered wraps read_memory_areas in a supply cycle and
 * adds the identification word; print_read_error turns the result into two lines. The
 * sequence_result carries the position: its address is the loop counter itself, so a return from
 * inside a loop leaves it at the word that failed.
 */
#include "common/memory_read.h"

#include <cstdio>

#include "common/identification_read.h"
#include "common/messages.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "console/progress.h"

// The caller sets r->area to USER_AREA beforehand; it is changed here only once the user words are
// done.
enum sequence_error read_memory_areas(const struct programmer_link *link, struct device_image *image, int user_words,
                                      struct sequence_result *r, const char *pass) {
  progress_begin(pass, user_words);
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address < user_words; r->address++) {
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
  return SEQUENCE_OK;
}

struct sequence_result read_memory_powered(const struct programmer_link *link, struct device_image *image,
                                           int user_words, uint16_t *device_id, const char *pass) {
  struct sequence_result r = {SEQUENCE_OK, USER_AREA, 0, 0};
  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  r.error = read_memory_areas(link, image, user_words, &r, pass);
  // A failure here is reported in CONFIG_AREA with the address the second loop ended on,
  // CONFIG_WORDS, one past the last location.
  if (r.error == SEQUENCE_OK && device_id != nullptr && !read_identification(link, device_id))
    r.error = TRANSMISSION_ERROR;
  // Gone before the report on standard output.
  progress_end();
  supply_off(link);
  return r;
}

void print_read_error(const struct sequence_result *r) {
  if (r->area == USER_AREA)
    printf("Device read error at address 0x%4.4x\n", static_cast<unsigned>(r->address));
  else
    printf("Device read error at config address 0x%4.4x\n", static_cast<unsigned>(r->address));
  printf("%s\n", sequence_error_text(r->error));
}
