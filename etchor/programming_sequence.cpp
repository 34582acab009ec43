#include "etchor/programming_sequence.h"

#include <cstdio>

#include "device/family.h"
#include "etchor/pointer_move.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "console/keyboard.h"
#include "console/progress.h"

namespace {

// The words of the span the passes take: every one, or with the device as the check read it,
// those not erased both in the image and on the device (pulsing an erased word into an erased
// word changes nothing, and the check has read it).
struct word_plan {
  const struct device_image *image;
  const struct device_image *found;  // nullptr: every word
};

bool planned(const struct word_plan *plan, int address) {
  return plan->found == nullptr || plan->image->user_data[address] != ERASED || plan->found->user_data[address] != ERASED;
}

// Where the pass goes after `address`, for the line that says where a signal stopped it; one
// past the last address at the end.
int next_planned(const struct word_plan *plan, int address) {
  while (address <= plan->image->last_address && !planned(plan, address)) address++;
  return address;
}

int planned_words(const struct word_plan *plan) {
  int count = 0;
  for (int address = 0; address <= plan->image->last_address; address++)
    if (planned(plan, address)) count++;
  return count;
}

// Trial pulses, each read back at once, until the word reads right; then three times as
// many end-terminated pulses. A read-back whose command was not echoed is a link fault, not
// a word that failed: it stops there, before its data would clock the idle line into the
// device.
enum sequence_error program_word(const struct programmer_link *link, uint16_t word, struct sequence_result *r) {
  int n = 0;
  for (;;) {
    // A pulse whose command was not echoed shows as a wrong read-back, so its result is moot.
    program_cycle(link, false);
    if (!read_cycle_checked(link, &r->data_read)) return TRANSMISSION_ERROR;
    n++;
    if (r->data_read == word) break;
    if (n == MAX_TRIAL_PULSES) return REPROGRAM_LOOP_EXCEEDED;
  }
  for (n = OVERPROGRAM_FACTOR * n; n > 0; n--) program_cycle(link, true);
  return SEQUENCE_OK;
}

// A word left out moves the pointer on without a load or a pulse; a failed move stops at the
// word it was moving to.
enum sequence_error program_user_area(const struct programmer_link *link, const struct word_plan *plan,
                                      struct sequence_result *r) {
  printf("Programming user data area...\n");
  progress_begin("programming", planned_words(plan), next_planned(plan, 0));
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  int pointer = 0, programmed = 0;
  for (r->address = 0; r->address <= plan->image->last_address; r->address++) {
    if (!planned(plan, r->address)) continue;
    if (!move_address_pointer(link, pointer, r->address)) return TRANSMISSION_ERROR;
    uint16_t word = plan->image->user_data[r->address];
    if (!load_data(link, word)) return TRANSMISSION_ERROR;
    enum sequence_error error = program_word(link, word, r);
    if (error != SEQUENCE_OK) return error;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    pointer = r->address + 1;
    if (kbhit()) return USER_ABORT;
    progress_word(++programmed, next_planned(plan, r->address + 1));
  }
  return SEQUENCE_OK;
}

// The words the programming pass takes, the last address included. No keyboard test here.
enum sequence_error verify_user_area(const struct programmer_link *link, const struct word_plan *plan,
                                     struct sequence_result *r) {
  printf("Verifying user data area...\n");
  progress_begin("verifying", planned_words(plan), next_planned(plan, 0));
  if (!reset_address_pointer(link)) return TRANSMISSION_ERROR;
  int pointer = 0, verified = 0;
  for (r->address = 0; r->address <= plan->image->last_address; r->address++) {
    if (!planned(plan, r->address)) continue;
    if (!move_address_pointer(link, pointer, r->address)) return TRANSMISSION_ERROR;
    // A lost read is the link's fault, not a part that failed to verify.
    if (!read_cycle_checked(link, &r->data_read)) return TRANSMISSION_ERROR;
    if (r->data_read != plan->image->user_data[r->address]) return VERIFY_FAILED;
    if (!increment_address(link)) return TRANSMISSION_ERROR;
    pointer = r->address + 1;
    progress_word(++verified, next_planned(plan, r->address + 1));
  }
  return SEQUENCE_OK;
}

// Locations are not read back; only those that hold 0x0000 are pulsed.
enum sequence_error program_config_area(const struct programmer_link *link, const struct device_image *image,
                                        struct sequence_result *r) {
  printf("Programming config data...\n");
  progress_activity("programming the configuration locations");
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

bool span_to_program(const struct device_image *image) {
  int16_t last = image->last_address;
  return last >= 0 && last < USER_WORDS && image_holds_program(image);
}

// The passes in one power cycle: programming (`program_words`, which a key may stop),
// verify, configuration (`do_config`).
struct sequence_result run_passes(const struct programmer_link *link, const struct device_image *image,
                                  const struct device_image *found, bool program_words, bool do_config) {
  struct sequence_result r = {SEQUENCE_OK, USER_AREA, 0, 0};
  if (!span_to_program(image)) {
    r.error = NO_DATA_TO_PROGRAM;
    return r;
  }
  const struct word_plan plan = {.image = image, .found = found};

  set_lines_low();
  supply_on(link);
  usec_delay(link, SUPPLY_SETTLE_USEC);
  if (program_words) {
    printf("To abort printing, hit any key.\n");
    r.error = program_user_area(link, &plan, &r);
    // A pass's indicator goes before the next line on standard output.
    progress_end();
  }
  if (r.error == SEQUENCE_OK) r.error = verify_user_area(link, &plan, &r);
  progress_end();
  if (r.error == SEQUENCE_OK && do_config) r.error = program_config_area(link, image, &r);
  // Every way out after the supply went on passes here.
  supply_off(link);
  progress_end();
  return r;
}

}  // namespace

struct sequence_result program(const struct programmer_link *link, const struct device_image *image, bool do_config,
                               const struct device_image *found) {
  return run_passes(link, image, found, true, do_config);
}

struct sequence_result verify_only(const struct programmer_link *link, const struct device_image *image,
                                   const struct device_image *found) {
  return run_passes(link, image, found, false, false);
}
