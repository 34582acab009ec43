// siphor: reads a whole PIC17C7xx into an Intel HEX file.
#include <cstdio>
#include <cstring>

#include "common/blank_check.h"
#include "common/checksum_report.h"
#include "common/delay_warning.h"
#include "common/identification_report.h"
#include "common/memory_read.h"
#include "common/messages.h"
#include "common/start_up.h"
#include "console/stderr_note.h"
#include "device/device_types.h"
#include "link/port_lines.h"
#include "console/run_start.h"
#include "platform/file_roles.h"
#include "platform/text_file.h"
#include "production/trace_options.h"
#include "siphor/code_protection.h"
#include "siphor/command_line.h"
#include "siphor/device_read.h"
#include "siphor/exit_status.h"
#include "siphor/image_file.h"
#include "siphor/run_end.h"

// Once record_begin has run, every return goes through end_siphor_run, so the record is written
// however the run ends; a new way out must do the same.
int main(int argc, char *argv[]) {
  // Static: the run guard powers down through the link after main has returned, and writes
  // the record when it ends the run.
  static struct programmer_link link;
  static struct device_image image;
  static struct run_record record;
  console_and_run_guard_begin();
  // Help returns before the record and the start-up, so it leaves no record and needs no valid
  // port or delay.
  if (answer_help_request(argc, argv, &siphor_help)) return siphor_exit_status({.end = SIPHOR_HELP_ANSWERED});
  record_begin(&record, "siphor");
  bool write_blanks = false;
  struct given_options options {};
  enum start_up_status started = start_up(argc, argv, &siphor_command_line, &link, &write_blanks, &options);
  const char *record_option = option_value(&options, &record_option_table, "record");
  record_trace(&record, &options, &record_option_table);
  // Without arguments argv[1] is null. The table may still be filled, because it is looked at only
  // once the start-up is done.
  const struct file_role roles[] = {
      {.role = "the file to write", .path = argv[1], .not_reserved = false},
      {.role = "the record file", .path = record_file_named(record_option), .not_reserved = false},
  };
  int pair[2];
  // The record would go into the file that is to be replaced: as a record file refused, none.
  bool two_roles = started == START_UP_DONE && file_in_two_roles(roles, 2, pair, record.message, sizeof record.message);
  // Opened before the start-up's outcome is tested, so that a refused command line is recorded
  // too. With two roles the open is skipped and the flag merely reads true; that case returns
  // before the flag matters.
  bool record_opened = two_roles || record_open(&record, record_option);
  if (started != START_UP_DONE)
    return end_siphor_run(&record, {.end = SIPHOR_START_UP_REFUSED, .start_up = started});
  if (two_roles) {
    note_on_stderr("%s\n", record.message);
    return end_siphor_run(&record, {.end = SIPHOR_FILE_IN_TWO_ROLES});
  }
  if (!record_opened) return end_siphor_run(&record, {.end = SIPHOR_RECORD_REFUSED});
  record.file_name = argv[1];
  // A file that could not be saved costs no read.
  if (text_check_output(argv[1]) != 0) {
    text_perror("Cannot create data file ");
    return end_siphor_run(&record, {.end = SIPHOR_FILE_NOT_CREATED});
  }

  warn_about_delay_constant(&link);
  printf("Reading device...\n");
  // Stays 0 when the read stops before the identification word, and it is printed before the error
  // is tested.
  uint16_t device_id = 0;
  struct sequence_result result = read_device(&link, &image, &device_id);
  set_lines_low();
  print_identification(stdout, device_id);
  if (result.error != SEQUENCE_OK) {
    print_read_error(&result);
    return end_siphor_run(&record,
                          {.end = SIPHOR_READ_FAILED, .read_error = result.error, .read_area = result.area});
  }
  record_device(&record, device_id);
  record.device_summed = print_device_checksum(&image, device_id, &record.device_checksum);

  // Only now is the file touched: a failed read leaves an existing file as it was.
  printf("Device Read correctly, writing file...\n");
  // Mode "w" empties an existing file, so from here on its old content is gone even if the writing
  // fails.
  FILE *fp = text_open(argv[1], "w");
  if (fp == nullptr) {
    text_perror("Cannot create data file ");
    return end_siphor_run(&record, {.end = SIPHOR_FILE_NOT_CREATED});
  }
  int reason = 0;
  // Bounds both the file and the blank check. For a type with 0x2000 program words, the file gets
  // 0x0000 to 0x1fff and the note names 0x1fff as the last address kept.
  int memory_words = program_words_of_id(device_id);
  enum file_result written = write_image_file(fp, &image, memory_words, write_blanks, &reason);
  if (written == FILE_OK) {
    printf("File written correctly.\n");
    note_words_left_out(device_id);
    // The file's checksum is the device's, taken over and not computed from the file, hence only
    // after a good write.
    record.file_summed = record.device_summed;
    record.file_checksum = record.device_checksum;
  } else {
    printf("File output error : %s\n", file_result_text(written));
    // Standard output may be buffered: flushed here, its line comes before the reason on standard
    // error.
    fflush(stdout);
    // A reason of 0 means none is known, and strerror would then describe no error.
    if (reason != 0) fprintf(stderr, "Cannot write data file : %s\n", strerror(reason));
  }
  warn_if_read_back_scrambled(image.config_data[0], argv[1]);
  if (written == FILE_OK && device_is_blank(&image, memory_words)) {
    note_on_stderr("the device is blank: every program word and the configuration word are erased\n");
  }
  // A write error ends here too: `written` carries it to the exit status and the message.
  return end_siphor_run(&record, {.end = SIPHOR_FILE_WRITTEN, .written = written});
}
