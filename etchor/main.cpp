// etchor: programs a PIC17C7xx from an Intel HEX file.
#include <cstdio>

#include "common/delay_warning.h"
#include "common/expected_part.h"
#include "common/identification_read.h"
#include "common/identification_report.h"
#include "common/input_file.h"
#include "device/config_word.h"
#include "device/device_types.h"
#include "etchor/checked_programming.h"
#include "etchor/command_line.h"
#include "etchor/confirmation.h"
#include "etchor/exit_status.h"
#include "etchor/production_run.h"
#include "etchor/protect_option.h"
#include "etchor/result_report.h"
#include "link/port_lines.h"
#include "console/keyboard.h"
#include "console/run_start.h"

int main(int argc, char *argv[]) {
  // Static: the run guard powers down through the link after main has returned, and writes
  // the record when it ends the run.
  static struct programmer_link link;
  static struct device_image image;
  // The device as the check before programming read it.
  static struct device_image found;
  static struct etchor_production run;
  console_and_run_guard_begin();
  if (answer_help_request(argc, argv, &etchor_help)) return etchor_exit_status({.end = ETCHOR_HELP_ANSWERED});
  begin_etchor_production(&run);
  keyboard_begin();
  erase_image(&image);
  bool do_config = false;
  struct given_options given {};
  enum start_up_status started = start_up(argc, argv, &etchor_command_line, &link, &do_config, &given);
  const struct etchor_options options = read_etchor_options(&given);
  bool record_opened = open_etchor_production(&run, &options, argv[1], started == START_UP_DONE);
  if (started != START_UP_DONE)
    return end_etchor_run(&run, {.end = ETCHOR_START_UP_REFUSED, .start_up = started});
  if (run.roles_refused) return end_etchor_run(&run, {.end = ETCHOR_FILE_IN_TWO_ROLES});
  if (!record_opened) return end_etchor_run(&run, {.end = ETCHOR_RECORD_REFUSED});
  if (options.parent_fd != nullptr && !watch_front_end(options.parent_fd))
    return end_etchor_run(&run, {.end = ETCHOR_PARENT_FD_REFUSED});
  if (options.progress_fd != nullptr && !tell_front_end_progress(options.progress_fd))
    return end_etchor_run(&run, {.end = ETCHOR_PROGRESS_FD_REFUSED});

  enum file_result fault = FILE_OK;
  switch (read_input_file(argv[1], &image, &fault)) {
    case INPUT_FILE_READ:
      break;
    case INPUT_FILE_NOT_OPENED:
      return end_etchor_run(&run, {.end = ETCHOR_FILE_NOT_OPENED});
    case INPUT_FILE_FAULT:
      return end_etchor_run(&run, {.end = ETCHOR_FILE_FAULT, .file = fault});
    case INPUT_FILE_EMPTY:
      printf("File read but nothing to program - data file is empty!\n");
      return end_etchor_run(&run, {.end = ETCHOR_NOTHING_TO_PROGRAM});
  }
  // The word as the file gives it: the expansion replaces it.
  uint16_t config_word = image.config_data[0];
  if (!interpret_config_data(image.config_data)) {
    printf("Warning - Configuration values NOT VALID !\n");
    printf("Device will not be programmed\n");
    return end_etchor_run(&run, {.end = ETCHOR_CONFIGURATION_REFUSED});
  }
  // Asked whether or not CONFIG is given: the file says what the device is meant to hold.
  if (options.protect != nullptr) {
    if (!protect_word_confirms(options.protect_word, config_word))
      return end_etchor_run(&run, {.end = ETCHOR_PROTECT_REFUSED});
  } else if (implies_code_protection(config_word) && !confirm_code_protection()) {
    return end_etchor_run(&run, {.end = ETCHOR_CONFIGURATION_REFUSED});
  }

  // What the serial-number file can refuse without a device, it refuses before the supply goes on.
  enum etchor_end refused = ETCHOR_PROGRAMMING_ENDED;
  if (!take_part_serial_number(&run, &image, config_word, do_config, &refused))
    return end_etchor_run(&run, {.end = refused});

  warn_about_delay_constant(&link);
  // Nothing is programmed on a guess: a part not identified may be another type, or no part.
  uint16_t device_id = 0;
  if (!read_identification_powered(&link, &device_id)) {
    set_lines_low();
    report_identification_lost(&image);
    return end_etchor_run(&run, {.end = ETCHOR_IDENTIFICATION_FAILED, .sequence = TRANSMISSION_ERROR});
  }
  fflush(stdout);
  print_identification(stderr, device_id);
  record_device(&run.record, device_id);
  const struct device_type *type = device_type_of_id(device_id);
  // The job's part, whatever --force says: a different part is never meant.
  if (options.part != nullptr && !device_is_expected_part(options.part, device_id, "nothing was programmed",
                                                          run.record.message, sizeof run.record.message))
    return end_etchor_run(&run, {.end = ETCHOR_WRONG_PART});
  const struct device_type *too_small = type_too_small_for(device_id, image.last_address);
  if (too_small != nullptr) {
    print_file_too_big(too_small, image.last_address);
    return end_etchor_run(&run, {.end = ETCHOR_FILE_TOO_BIG});
  }
  // The serial number is in the image, so that the check and the programming include it.
  if (!prepare_part(&run, &image, &refused)) return end_etchor_run(&run, {.end = refused});
  printf("File read, programming to address 0x%4.4x\n", static_cast<unsigned>(image.last_address));
  const struct file_demand demand = {
      .image = &image, .config_word = config_word, .with_config = do_config,
      .device_words = program_words_of_id(device_id)};
  const struct device_check check = check_device(&link, &demand, options.force, &found, &run);
  if (device_goes_on(&check)) predict_programmed_checksum(&run, &image, check.device_read ? &found : nullptr);
  struct checked_run checked = program_checked(&link, &demand, &check, &found, &run);
  set_lines_low();
  if (device_refused(&checked)) return end_etchor_run(&run, {.end = checked.end});
  struct sequence_result result = checked.result;
  // Only an abort in the user area eats its key; after a configuration-area abort it waits.
  if (result.error == USER_ABORT && result.area == USER_AREA) drain_keyboard();
  report_program_result(&result, &image, type);
  if (!finish_part(&run, {.end = checked.end, .sequence = result.error}))
    return end_etchor_run(&run, {.end = ETCHOR_SERIAL_NOT_MARKED});
  return end_etchor_run(&run, {.end = checked.end, .sequence = result.error});
}
