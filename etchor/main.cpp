// etchor: programs a PIC17C7xx from an Intel HEX file.
#include <cstdio>

#include "etchor/command_line.h"
#include "etchor/config_word.h"
#include "etchor/confirmation.h"
#include "etchor/exit_status.h"
#include "etchor/hex_reader.h"
#include "etchor/programming_sequence.h"
#include "etchor/result_report.h"
#include "link/delay_check.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/keyboard.h"
#include "platform/run_guard.h"
#include "platform/text_file.h"

int main(int argc, char *argv[]) {
  platform_begin();
  keyboard_begin();
  int status = start_up(argc, argv, &etchor_command_line);
  if (status != 0) return status;

  FILE *fp = text_open(argv[1], "r");
  if (fp == NULL) {
    perror("Cannot access data file ");
    return ETCHOR_CANNOT_OPEN_FILE;
  }
  printf("Reading input file...\n");
  int result = load_file(fp);
  // Read completely: nothing more comes from it while the device is programmed.
  text_close(fp);
  if (result != 0) {
    printf("File input error : %s\n", file_errors[result]);
    return result;  // the file error code itself
  }
  // A last address of 0 with word 0 programmed is a file of one word, not an empty one.
  if (datalength == 0 && user_data[0] == ERASED) {
    printf("File read but nothing to program - data file is empty!\n");
    return ETCHOR_NOTHING_TO_PROGRAM;
  }
  if (!interpret_config_data()) {
    printf("Warning - Configuration values NOT VALID !\n");
    printf("Device will not be programmed\n");
    return ETCHOR_CONFIGURATION_REFUSED;
  }
  // Asked whether or not CONFIG is given: the file says what the device is meant to hold.
  if (config_data[CODE_PROTECT_LOCATION] != ERASED && !confirm_code_protection())
    return ETCHOR_CONFIGURATION_REFUSED;

  check_delay_constant();
  printf("File read, programming to address 0x%4.4x\n", static_cast<unsigned>(datalength));
  result = program(user_data, datalength, config_data);
  set_lines_low();
  // Only an abort in the user area eats its key; after a configuration-area abort it waits.
  if (result == USER_ABORT) drain_keyboard();
  return report_program_result(result);
}
