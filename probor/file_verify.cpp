/*
 * Checks a HEX file against the device in stages, any of which can end the run: the file, the
 * identification, the expected part, the size, the scan, code protection and last the comparison.
 * One image holds what the file expects and the other what the device gave, and they are compared
 * up to the file's last address. The run record is filled along the way, so an early end keeps
 * what was learned until then.
 */
#include "probor/file_verify.h"

#include <cstdint>
#include <cstdio>

#include "common/checksum_report.h"
#include "common/delay_warning.h"
#include "common/expected_part.h"
#include "common/input_file.h"
#include "production/run_record.h"
#include "device/config_word.h"
#include "device/device_types.h"
#include "probor/device_scan.h"

// How many differences a report lists.
#define LISTED_DIFFERENCES 10

namespace {

// Every difference is counted but only the first ten are printed: twelve differing words give ten
// lines and a return of 12. last_address is inclusive, so the device image must hold last_address
// + 1 words read.
int compare_user_words(const struct device_image *file, const struct device_image *device) {
  int differences = 0;
  for (int address = 0; address <= file->last_address; address++) {
    uint16_t expected = file->user_data[address], found = device->user_data[address];
    if (expected == found) continue;
    if (differences < LISTED_DIFFERENCES)
      printf("Difference at address 0x%4.4x: file 0x%4.4x, device 0x%4.4x\n", static_cast<unsigned>(address),
             static_cast<unsigned>(expected), static_cast<unsigned>(found));
    differences++;
  }
  return differences;
}

}  // namespace

struct probor_result verify_file(const struct programmer_link *link, const char *file_name, bool compare_config,
                                 const struct device_type *part, struct device_image *file,
                                 struct device_image *device, struct run_record *record) {
  enum file_result fault = FILE_OK;
  // The file is read before the device, so a file that is missing, faulty or empty ends the run
  // without a power cycle.
  switch (read_input_file(file_name, file, &fault)) {
    case INPUT_FILE_READ:
      break;
    case INPUT_FILE_NOT_OPENED:
      return {.end = PROBOR_FILE_NOT_OPENED};
    case INPUT_FILE_FAULT:
      return {.end = PROBOR_FILE_FAULT, .file = fault};
    case INPUT_FILE_EMPTY:
      // As etchor: a file of one word is not an empty one, nor is it programmed without one.
      printf("File read but nothing to compare - data file is empty!\n");
      return {.end = PROBOR_NOTHING_TO_COMPARE};
  }

  warn_about_delay_constant(link);
  uint16_t id = 0;
  if (!read_and_report_identification(link, &id, record)) return {.end = PROBOR_READ_FAILED};
  if (part != nullptr &&
      !device_is_expected_part(part, id, "nothing was compared", record->message, sizeof record->message))
    return {.end = PROBOR_WRONG_PART};
  // Must precede the scan, which takes its length from the file and not from the identified type.
  const struct device_type *too_small = type_too_small_for(id, file->last_address);
  if (too_small != nullptr) {
    print_file_too_big(too_small, file->last_address);
    return {.end = PROBOR_FILE_TOO_BIG};
  }
  // Summed before the scan, so the record has the file's checksum even when the read then fails or
  // the device proves code protected.
  record->file_checksum = print_file_checksum(file_name, file, &id, file->config_data[0]);
  record->file_summed = true;
  printf("Comparing addresses 0x0000 to 0x%4.4x with %s...\n", static_cast<unsigned>(file->last_address), file_name);
  // A last address of 0x01ff asks for 0x0200 words, 0x0000 to 0x01ff.
  if (!scan_and_report(link, device, file->last_address + 1)) return {.end = PROBOR_READ_FAILED};

  uint16_t file_config = file->config_data[0], device_config = device->config_data[0];
  // Known only after the scan, which brings the configuration word, and tested before the
  // comparison, where scrambled words would show up as false differences.
  if (implies_code_protection(device_config)) {
    printf("The device is code protected (configuration word 0x%4.4x): its program memory reads back scrambled "
           "and cannot be compared with %s\n",
           static_cast<unsigned>(device_config), file_name);
    return {.end = PROBOR_CODE_PROTECTED};
  }
  int differences = compare_user_words(file, device);
  // Not a plain !=, since only some bits of the configuration word are programmed and the others
  // must not count.
  bool config_differs = !config_words_agree(file_config, device_config);
  // Counts as one difference, however many bits disagree.
  if (compare_config && config_differs) {
    printf("Difference at the configuration word: file 0x%4.4x, device 0x%4.4x\n", static_cast<unsigned>(file_config),
           static_cast<unsigned>(device_config));
    differences++;
  }
  // Shown but not counted: without CONFIG, a device whose program words all match still ends as
  // PROBOR_CHECKED, status 0.
  if (!compare_config && config_differs)
    printf("Configuration word not compared (no CONFIG): file 0x%4.4x, device 0x%4.4x\n",
           static_cast<unsigned>(file_config), static_cast<unsigned>(device_config));
  if (differences == 0) {
    printf("The device holds %s\n", file_name);
    return {.end = PROBOR_CHECKED};
  }
  printf("The device does not hold %s: %d difference%s\n", file_name, differences, differences == 1 ? "" : "s");
  return {.end = PROBOR_DIFFERS};
}
