// probor: checks a PIC17C7xx without programming it (identification, blank check, verify
// against a HEX file) and the programmer's lines.
#include <cstdio>

#include "common/delay_warning.h"
#include "console/stderr_note.h"
#include "production/run_record.h"
#include "common/start_up.h"
#include "link/port_lines.h"
#include "console/keyboard.h"
#include "console/run_start.h"
#include "platform/file_roles.h"
#include "probor/command_line.h"
#include "probor/device_report.h"
#include "probor/exit_status.h"
#include "probor/file_verify.h"
#include "probor/line_test.h"
#include "probor/run_end.h"
#include "production/trace_options.h"

int main(int argc, char *argv[]) {
  // Static: the run guard powers down through the link after main has returned, and writes
  // the record when it ends the run.
  static struct programmer_link link;
  static struct device_image file;
  static struct device_image device;
  static struct run_record record;
  console_and_run_guard_begin();
  if (answer_help_request(argc, argv, &probor_help)) return probor_exit_status({.end = PROBOR_HELP_ANSWERED});
  record_begin(&record, "probor");
  const struct probor_subcommand *subcommand = argc >= 2 ? find_subcommand(argv[1]) : nullptr;
  if (subcommand == nullptr) {
    print_banner();
    printf("%s", probor_usage);
    // No subcommand, no option read: only the environment can name a record file.
    record_open(&record, nullptr);
    return end_probor_run(&record, subcommand, {.end = PROBOR_NO_SUBCOMMAND});
  }
  record.subcommand = subcommand->name;
  if (subcommand->action == PROBOR_LINES) keyboard_begin();
  erase_image(&device);
  bool compare_config = false;
  struct given_options options {};
  // From the subcommand on, the command line is read as the other tools' are.
  enum start_up_status started = start_up(argc - 1, argv + 1, &subcommand->line, &link, &compare_config, &options);
  const char *record_option = option_value(&options, subcommand->line.options, "record");
  record_trace(&record, &options, subcommand->line.options);
  const struct file_role roles[] = {
      {.role = "the program file", .path = argv[2], .not_reserved = true},
      {.role = "the record file", .path = record_file_named(record_option), .not_reserved = false},
  };
  int pair[2];
  bool two_roles = started == START_UP_DONE && subcommand->action == PROBOR_VERIFY &&
                   file_in_two_roles(roles, 2, pair, record.message, sizeof record.message);
  // The record would go into the program file: as a record file refused, none, unless the
  // program file is only one the virtual programmer keeps.
  bool record_opened = (two_roles && pair[1] >= 0) || record_open(&record, record_option);
  if (started != START_UP_DONE)
    return end_probor_run(&record, subcommand, {.end = PROBOR_START_UP_REFUSED, .start_up = started});
  if (two_roles) {
    note_on_stderr("%s\n", record.message);
    return end_probor_run(&record, subcommand, {.end = PROBOR_FILE_IN_TWO_ROLES});
  }
  if (!record_opened) return end_probor_run(&record, subcommand, {.end = PROBOR_RECORD_REFUSED});

  switch (subcommand->action) {
    case PROBOR_ID:
      warn_about_delay_constant(&link);
      return end_probor_run(&record, subcommand, identify_device(&link, &device, &record));
    case PROBOR_BLANK:
      warn_about_delay_constant(&link);
      return end_probor_run(&record, subcommand, blank_check_device(&link, &device, &record));
    case PROBOR_VERIFY:
      record.file_name = argv[2];
      return end_probor_run(&record, subcommand,
                            verify_file(&link, argv[2], compare_config, verify_part(&options), &file, &device,
                                        &record));
    case PROBOR_LINES:
      if (!confirm_socket_empty() || !run_line_steps(&link))
        return end_probor_run(&record, subcommand, {.end = PROBOR_LINES_STOPPED});
      return end_probor_run(&record, subcommand, {.end = PROBOR_CHECKED});
  }
  set_lines_low();
  return end_probor_run(&record, subcommand, {.end = PROBOR_NO_SUBCOMMAND});
}
