#include "etchor/programming_sequence.h"

#include <cstdio>

#include "link/device_commands.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/keyboard.h"
#include "platform/progress.h"

namespace {

// Trial pulses, each read back at once, until the word reads right; then three times as
// many end-terminated pulses. 0, or REPROGRAM_LOOP_EXCEEDED after the last trial.
int program_word(uint16_t word) {
  int n = 0;
  for (;;) {
    // A pulse whose command was not echoed shows as a wrong read-back, so its result is moot.
    program_cycle(0);
    data_read = read_cycle();
    n++;
    if (data_read == word) break;
    if (n == MAX_TRIAL_PULSES) return REPROGRAM_LOOP_EXCEEDED;
  }
  for (n = OVERPROGRAM_FACTOR * n; n > 0; n--) program_cycle(1);
  return 0;
}

int program_user_area(const uint16_t *u_data, int16_t last) {
  printf("Programming user data area...\n");
  progress_begin("programming", last + 1);
  if (!reset_address_pointer()) return TRANSMISSION_ERROR;
  for (address = 0; address <= last; address++) {
    if (!load_data(u_data[address])) return TRANSMISSION_ERROR;
    int result = program_word(u_data[address]);
    if (result != 0) return result;
    if (!increment_address()) return TRANSMISSION_ERROR;
    if (kbhit()) return USER_ABORT;
    progress_word(address + 1);
  }
  return 0;
}

// Every word the programming pass programmed, word `last` included. No keyboard test here.
int verify_user_area(const uint16_t *u_data, int16_t last) {
  printf("Verifying user data area...\n");
  progress_begin("verifying", last + 1);
  if (!reset_address_pointer()) return TRANSMISSION_ERROR;
  for (address = 0; address <= last; address++) {
    data_read = read_cycle();
    if (data_read != u_data[address]) return VERIFY_FAILED;
    if (!increment_address()) return TRANSMISSION_ERROR;
    progress_word(address + 1);
  }
  return 0;
}

// Locations are not read back; only those that hold 0x0000 are pulsed.
int program_config_area(const uint16_t *c_data) {
  printf("Programming config data...\n");
  address = 0;
  if (!load_address(CONFIG_BASE_ADDRESS)) return -TRANSMISSION_ERROR;
  for (address = 0; address < CONFIG_WORDS; address++) {
    uint16_t v = c_data[address];
    if (v == 0x0000) {
      if (!load_data(0x0000)) return -TRANSMISSION_ERROR;
      for (int k = 0; k < CONFIG_PULSES; k++) program_cycle(1);
    } else if (v != ERASED) {
      printf("Internal error in config data, address 0x%4.4x, data 0x%4.4x\n",
             static_cast<unsigned>(address), static_cast<unsigned>(v));
    }
    if (!increment_address()) return -TRANSMISSION_ERROR;
    if (kbhit()) return -USER_ABORT;
  }
  return 0;
}

}  // namespace

int program(uint16_t *u_data, int16_t datalength, uint16_t *c_data) {
  // A last address of 0 is a file with word 0 alone when that word is not erased.
  if (datalength < 0 || datalength > LAST_USER_ADDRESS) return NO_DATA_TO_PROGRAM;
  if (datalength == 0 && u_data[0] == ERASED) return NO_DATA_TO_PROGRAM;

  set_lines_low();
  v_prog(1);
  usec_delay(80);
  printf("To abort printing, hit any key.\n");

  int result = program_user_area(u_data, datalength);
  // A pass's indicator goes before the next line on standard output.
  progress_end();
  if (result == 0) result = verify_user_area(u_data, datalength);
  progress_end();
  if (result == 0 && do_config == 1) result = program_config_area(c_data);
  // Every way out after the supply went on passes here.
  return supply_off_with(result);
}
