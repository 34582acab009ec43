// siphor: reads a whole PIC17C7xx into an Intel HEX file.
#include <cstdio>

#include "link/delay_check.h"
#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/run_guard.h"
#include "platform/text_file.h"
#include "siphor/code_protection.h"
#include "siphor/command_line.h"
#include "siphor/device_read.h"
#include "siphor/exit_status.h"
#include "siphor/identification.h"
#include "siphor/image_file.h"

int main(int argc, char *argv[]) {
  platform_begin();
  int result = start_up(argc, argv, &siphor_command_line);
  if (result != 0) return result;

  check_delay_constant();
  printf("Reading device...\n");
  result = read_device(user_data, config_data);
  set_lines_low();
  print_identification(stdout, device_id);
  if (result > 0) {
    printf("Device read error at address 0x%4.4x\n", static_cast<unsigned>(address));
    printf("%s\n", program_errors[result]);
    return result;  // SIPHOR_READ_FAILED
  }
  if (result < 0) {
    printf("Device read error at config address 0x%4.4x\n", static_cast<unsigned>(address));
    printf("%s\n", program_errors[-result]);
    return result;  // SIPHOR_CONFIG_READ_FAILED, seen by the caller as 250
  }

  // Only now is the file touched: a failed read leaves an existing file as it was.
  printf("Device Read correctly, writing file...\n");
  FILE *fp = text_open(argv[1], "w");
  if (fp == nullptr) {
    perror("Cannot create data file ");
    return SIPHOR_CANNOT_CREATE_FILE;
  }
  result = write_image_file(fp, write_all_to_file);
  if (result == 0)
    printf("File written correctly.\n");
  else
    printf("File output error : %s\n", file_errors[result]);
  warn_if_read_back_scrambled(config_data[0], argv[1]);
  return result;  // SIPHOR_READ_AND_WRITTEN or SIPHOR_WRITE_ERROR
}
