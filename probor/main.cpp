// probor: checks a PIC17C7xx without programming it (identification, blank check, verify
// against a HEX file) and the programmer's lines.
#include <cstdio>

#include "common/delay_warning.h"
#include "common/start_up.h"
#include "link/port_lines.h"
#include "console/keyboard.h"
#include "console/run_start.h"
#include "probor/command_line.h"
#include "probor/device_report.h"
#include "probor/exit_status.h"
#include "probor/file_verify.h"
#include "probor/line_test.h"

int main(int argc, char *argv[]) {
  // Static: the run guard powers down through the link after main has returned.
  static struct programmer_link link;
  static struct device_image file;
  static struct device_image device;
  platform_begin();
  if (answer_help_request(argc, argv, &probor_help)) return 0;
  const struct probor_subcommand *subcommand = argc >= 2 ? find_subcommand(argv[1]) : nullptr;
  if (subcommand == nullptr) {
    print_banner();
    printf("%s", probor_usage);
    return START_UP_BAD_ARGUMENTS;
  }
  if (subcommand->action == PROBOR_LINES) keyboard_begin();
  erase_image(&device);
  bool compare_config = false;
  // From the subcommand on, the command line is read as the other tools' are.
  int status = start_up(argc - 1, argv + 1, &subcommand->line, &link, &compare_config);
  if (status != START_UP_DONE) return status;

  switch (subcommand->action) {
    case PROBOR_ID:
      warn_about_delay_constant(&link);
      return identify_device(&link, &device);
    case PROBOR_BLANK:
      warn_about_delay_constant(&link);
      return blank_check_device(&link, &device);
    case PROBOR_VERIFY:
      return verify_file(&link, argv[2], compare_config, &file, &device);
    case PROBOR_LINES:
      if (!confirm_socket_empty()) return PROBOR_LINES_STOPPED;
      return run_line_steps(&link) ? PROBOR_OK : PROBOR_LINES_STOPPED;
  }
  set_lines_low();
  return START_UP_BAD_ARGUMENTS;
}
