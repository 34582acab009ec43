// etchor: programs a PIC17C7xx from an Intel HEX file.
#include <cstdio>

#include "common/delay_warning.h"
#include "common/file_fit.h"
#include "common/identification_read.h"
#include "common/messages.h"
#include "etchor/command_line.h"
#include "etchor/config_word.h"
#include "etchor/confirmation.h"
#include "etchor/exit_status.h"
#include "etchor/programming_sequence.h"
#include "etchor/result_report.h"
#include "hex/hex_reader.h"
#include "link/port_lines.h"
#include "console/keyboard.h"
#include "console/run_start.h"
#include "platform/text_file.h"

int main(int argc, char *argv[]) {
  // Static: the run guard powers down through the link after main has returned.
  static struct programmer_link link;
  static struct device_image image;
  platform_begin();
  if (answer_help_request(argc, argv, &etchor_help)) return 0;
  keyboard_begin();
  erase_image(&image);
  bool do_config = false;
  int status = start_up(argc, argv, &etchor_command_line, &link, &do_config);
  if (status != START_UP_DONE) return status;

  FILE *fp = text_open(argv[1], "r");
  if (fp == NULL) {
    perror("Cannot access data file ");
    return ETCHOR_CANNOT_OPEN_FILE;
  }
  printf("Reading input file...\n");
  enum file_result read = load_file(fp, &image);
  // Read completely: nothing more comes from it while the device is programmed.
  text_close(fp);
  if (read != FILE_OK) {
    printf("File input error : %s\n", file_errors[read]);
    return read;  // the file error's number itself
  }
  // A last address of 0 with word 0 programmed is a file of one word, not an empty one.
  if (image.last_address == 0 && image.user_data[0] == ERASED) {
    printf("File read but nothing to program - data file is empty!\n");
    return ETCHOR_NOTHING_TO_PROGRAM;
  }
  if (!interpret_config_data(image.config_data)) {
    printf("Warning - Configuration values NOT VALID !\n");
    printf("Device will not be programmed\n");
    return ETCHOR_CONFIGURATION_REFUSED;
  }
  // Asked whether or not CONFIG is given: the file says what the device is meant to hold.
  if (image.config_data[CODE_PROTECT_LOCATION] != ERASED && !confirm_code_protection())
    return ETCHOR_CONFIGURATION_REFUSED;

  warn_about_delay_constant(&link);
  // An identification that cannot be read leaves the run as it was without the check.
  uint16_t device_id = 0;
  if (read_identification_powered(&link, &device_id) && !file_fits_device(device_id, image.last_address)) {
    printf("File input error : %s\n", file_errors[ADDRESS_OUT_OF_RANGE]);
    return ADDRESS_OUT_OF_RANGE;
  }
  printf("File read, programming to address 0x%4.4x\n", static_cast<unsigned>(image.last_address));
  struct sequence_result result = program(&link, &image, do_config);
  set_lines_low();
  // Only an abort in the user area eats its key; after a configuration-area abort it waits.
  if (result.error == USER_ABORT && result.area == USER_AREA) drain_keyboard();
  return report_program_result(&result, &image);
}
