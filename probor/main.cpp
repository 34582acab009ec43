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
  if (answer_help_request(argc, argv, &probor_help)) return probor_exit_status({.end = PROBOR_HELP_ANSWERED});
  const struct probor_subcommand *subcommand = argc >= 2 ? find_subcommand(argv[1]) : nullptr;
  if (subcommand == nullptr) {
    print_banner();
    printf("%s", probor_usage);
    return probor_exit_status({.end = PROBOR_NO_SUBCOMMAND});
  }
  if (subcommand->action == PROBOR_LINES) keyboard_begin();
  erase_image(&device);
  bool compare_config = false;
  // From the subcommand on, the command line is read as the other tools' are.
  enum start_up_status started = start_up(argc - 1, argv + 1, &subcommand->line, &link, &compare_config);
  if (started != START_UP_DONE) return probor_exit_status({.end = PROBOR_START_UP_REFUSED, .start_up = started});

  switch (subcommand->action) {
    case PROBOR_ID:
      warn_about_delay_constant(&link);
      return probor_exit_status(identify_device(&link, &device));
    case PROBOR_BLANK:
      warn_about_delay_constant(&link);
      return probor_exit_status(blank_check_device(&link, &device));
    case PROBOR_VERIFY:
      return probor_exit_status(verify_file(&link, argv[2], compare_config, &file, &device));
    case PROBOR_LINES:
      if (!confirm_socket_empty() || !run_line_steps(&link)) return probor_exit_status({.end = PROBOR_LINES_STOPPED});
      return probor_exit_status({.end = PROBOR_CHECKED});
  }
  set_lines_low();
  return probor_exit_status({.end = PROBOR_NO_SUBCOMMAND});
}
