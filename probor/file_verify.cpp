#include "probor/file_verify.h"

#include <cstdint>
#include <cstdio>

#include "common/code_protection.h"
#include "common/delay_warning.h"
#include "common/file_fit.h"
#include "common/messages.h"
#include "hex/hex_reader.h"
#include "platform/text_file.h"
#include "probor/device_scan.h"
#include "probor/exit_status.h"

// How many differences a report lists.
#define LISTED_DIFFERENCES 10

namespace {

// The file read as etchor reads it: its statuses and texts.
int read_hex_file(const char *file_name, struct device_image *file) {
  erase_image(file);
  FILE *fp = text_open(file_name, "r");
  if (fp == nullptr) {
    perror("Cannot access data file ");
    return PROBOR_CANNOT_OPEN_FILE;
  }
  printf("Reading input file...\n");
  enum file_result read = load_file(fp, file);
  text_close(fp);
  if (read != FILE_OK) {
    printf("File input error : %s\n", file_errors[read]);
    return read;
  }
  // As etchor: a file of one word is not an empty one, nor is it programmed without one.
  if (file->last_address == 0 && file->user_data[0] == ERASED) {
    printf("File read but nothing to compare - data file is empty!\n");
    return PROBOR_NOTHING_TO_COMPARE;
  }
  return PROBOR_OK;
}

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

bool config_words_match(uint16_t file_word, uint16_t device_word) {
  return (file_word & CONFIG_PROGRAMMED_BITS) == (device_word & CONFIG_PROGRAMMED_BITS);
}

}  // namespace

int verify_file(const struct programmer_link *link, const char *file_name, bool compare_config,
                struct device_image *file, struct device_image *device) {
  int status = read_hex_file(file_name, file);
  if (status != PROBOR_OK) return status;

  warn_about_delay_constant(link);
  uint16_t id = 0;
  status = read_and_report_identification(link, &id);
  if (status != PROBOR_OK) return status;
  if (!file_fits_device(id, file->last_address)) {
    printf("File input error : %s\n", file_errors[ADDRESS_OUT_OF_RANGE]);
    return PROBOR_FILE_TOO_BIG;
  }
  printf("Comparing addresses 0x0000 to 0x%4.4x with %s...\n", static_cast<unsigned>(file->last_address), file_name);
  status = scan_and_report(link, device, file->last_address + 1);
  if (status != PROBOR_OK) return status;

  uint16_t file_config = file->config_data[0], device_config = device->config_data[0];
  if (implies_code_protection(device_config)) {
    printf("The device is code protected (configuration word 0x%4.4x): its program memory reads back scrambled "
           "and cannot be compared with %s\n",
           static_cast<unsigned>(device_config), file_name);
    return PROBOR_CODE_PROTECTED;
  }
  int differences = compare_user_words(file, device);
  bool config_differs = !config_words_match(file_config, device_config);
  if (compare_config && config_differs) {
    printf("Difference at the configuration word: file 0x%4.4x, device 0x%4.4x\n", static_cast<unsigned>(file_config),
           static_cast<unsigned>(device_config));
    differences++;
  }
  if (!compare_config && config_differs)
    printf("Configuration word not compared (no CONFIG): file 0x%4.4x, device 0x%4.4x\n",
           static_cast<unsigned>(file_config), static_cast<unsigned>(device_config));
  if (differences == 0) {
    printf("The device holds %s\n", file_name);
    return PROBOR_OK;
  }
  printf("The device does not hold %s: %d difference%s\n", file_name, differences, differences == 1 ? "" : "s");
  return PROBOR_DIFFERS;
}
