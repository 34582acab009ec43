#include "etchor/programming_sequence.h"

#include <cstdio>

#include "device/family.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "console/keyboard.h"
#include "console/progress.h"

namespace {

// Trial pulses, each read back at once, until the word reads right; then three times as
// many end-terminated pulses.
enum sequence_error program_word(const struct programmer_link *link, uint16_t word, struct sequence_result *r) {
  int n = 0;
  for (;;) {
    // A pulse whose command was not echoed shows as a wrong read-back, so its result is moot.
    program_cycle(link, false);
    r->data_read = read_cycle(link);
    n++;
    if (r->data_read == word) break;
    if (n == MAX_TRIAL_PULSES) return REPROGRAM_LOOP_EXCEEDED;
  }
  for (n = OVERPROGRAM_FACTOR * n; n > 0; n--) program_cycle(link, true);
  return SEQUENCE_OK;
}

enum sequence_error program_user_area(const struct programmer_link *link, const struct device_image *image,
                                      struct sequence_result *r) {
  printf("Programming user data area...\n");
  progress_begin("programming", image->last_address + 1);
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address <= image->last_address; r->address++) {
    uint16_t word = image->user_data[r->address];
    if (!load_data(link, word)) return TRANSMISSION_ERROR;
    enum sequence_error error = program_word(link, word, r);
    if (error != SEQUENCE_OK) return error;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    if (kbhit()) return USER_ABORT;
    progress_word(r->address + 1);
  }
  return SEQUENCE_OK;
}

// Every word the programming pass programmed, the last address included. No keyboard test
// here.
enum sequence_error verify_user_area(const struct programmer_link *link, const struct device_image *image,
                                     struct sequence_result *r) {
  printf("Verifying user data area...\n");
  progress_begin("verifying", image->last_address + 1);
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address <= image->last_address; r->address++) {
    r->data_read = read_cycle(link);
    if (r->data_read != image->user_data[r->address]) return VERIFY_FAILED;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    progress_word(r->address + 1);
  }
  return SEQUENCE_OK;
}

// Locations are not read back; only those that hold 0x0000 are pulsed.
enum sequence_error program_config_area(const struct programmer_link *link, const struct device_image *image,
                                        struct sequence_result *r) {
  printf("Programming config data...\n");
  r->area = CONFIG_AREA;
  r->address = 0;
  if (!load_address(link, CONFIG_BASE_ADDRESS)) return TRANSMISSION_ERROR;
  for (r->address = 0; r->address < CONFIG_WORDS; r->address++) {
    uint16_t v = image->config_data[r->address];
    if (v == 0x0000) {
      if (!load_data(link, 0x0000)) return TRANSMISSION_ERROR;
      for (int k = 0; k < CONFIG_PULSES; k++) program_cycle(link, true);
    } else if (v != ERASED) {
      printf("Internal error in config data, address 0x%4.4x, data 0x%4.4x\n",
             static_cast<unsigned>(r->address), static_cast<unsigned>(v));
    }
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    if (kbhit()) return USER_ABORT;
  }
  return SEQUENCE_OK;
}

}  // namespace

struct sequence_result program(const struct programmer_link *link, const struct device_image *image, bool do_config) {
  struct sequence_result r = {SEQUENCE_OK, USER_AREA, 0, 0};
  int16_t last = image->last_address;
  if (last < 0 || last >= USER_WORDS || !image_holds_program(image)) {
    r.error = NO_DATA_TO_PROGRAM;
    return r;
  }

  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  printf("To abort printing, hit any key.\n");

  r.error = program_user_area(link, image, &r);
  // A pass's indicator goes before the next line on standard output.
  progress_end();
  if (r.error == SEQUENCE_OK) r.error = verify_user_area(link, image, &r);
  progress_end();
  if (r.error == SEQUENCE_OK && do_config) r.error = program_config_area(link, image, &r);
  // Every way out after the supply went on passes here.
  supply_off(link);
  return r;
}
