/*
 * Reads the device once for probor id or probor blank and reports on what was read. Both entry
 * points go through read_identified, which fills the image and the number of words that count; the
 * reports then work from that image and that number. The two differ in their verdict: id ends as
 * checked whatever it finds, while blank ends as different when something is programmed.
 */
#include "probor/device_report.h"

#include <cstdint>
#include <cstdio>

#include "common/blank_check.h"
#include "common/checksum_report.h"
#include "production/run_record.h"
#include "device/config_word.h"
#include "device/device_types.h"
#include "probor/device_scan.h"

// How many programmed words a report lists.
#define LISTED_WORDS 10

namespace {

// Both subcommands read the same: the identification word, then what the type holds.
bool read_identified(const struct programmer_link *link, struct device_image *image, uint16_t *id, int *words,
                     struct run_record *record) {
  // The identification has to come first, because it decides how many words the scan reads. Each
  // step prints its own failure, so the callers only return PROBOR_READ_FAILED; `words` is set
  // only once the identification was read.
  if (!read_and_report_identification(link, id, record)) return false;
  *words = program_words_of_id(*id);
  return scan_and_report(link, image, *words);
}

// Erased words are passed over and do not use up the limit. With twelve programmed words the first
// ten are printed and the loop stops; the full count is in the line the caller prints before the
// list.
void list_programmed_words(const struct device_image *image, int words) {
  int listed = 0;
  for (int address = 0; address < words && listed < LISTED_WORDS; address++) {
    if (image->user_data[address] == ERASED) continue;
    printf("Address 0x%4.4x: 0x%4.4x\n", static_cast<unsigned>(address),
           static_cast<unsigned>(image->user_data[address]));
    listed++;
  }
}

}  // namespace

// A device that is programmed or code protected still ends as PROBOR_CHECKED, status 0: only a
// failed read makes id fail.
struct probor_result identify_device(const struct programmer_link *link, struct device_image *image,
                                     struct run_record *record) {
  uint16_t id = 0;
  int words = 0;
  if (!read_identified(link, image, &id, &words, record)) return {.end = PROBOR_READ_FAILED};

  // For an id without a known type, only the number of words read is stated, not a memory size.
  // For 0x2000 words of a known type the last address printed is 0x1fff.
  if (device_type_of_id(id) != nullptr)
    printf("Program memory 0x%4.4x words, addresses 0x0000 to 0x%4.4x\n", static_cast<unsigned>(words),
           static_cast<unsigned>(words - 1));
  else
    printf("Program memory unknown; 0x%4.4x words read\n", static_cast<unsigned>(words));
  uint16_t config = image->config_data[0];
  printf("Configuration word 0x%4.4x: %s\n", static_cast<unsigned>(config),
         implies_code_protection(config) ? "code protected" : "not code protected");
  // Protection is tested before the count is printed, since protected memory reads back scrambled
  // and a count of its words would mean nothing.
  if (device_is_blank(image, words))
    printf("The device is blank\n");
  else if (implies_code_protection(config))
    printf("The device is not blank: it is code protected\n");
  else
    printf("The device is not blank: %d programmed words%s\n", programmed_words(image, words),
           config != ERASED ? " and the configuration word" : "");
  record->device_summed = print_device_checksum(image, id, &record->device_checksum);
  return {.end = PROBOR_CHECKED};
}

struct probor_result blank_check_device(const struct programmer_link *link, struct device_image *image,
                                        struct run_record *record) {
  uint16_t id = 0;
  int words = 0;
  if (!read_identified(link, image, &id, &words, record)) return {.end = PROBOR_READ_FAILED};
  // Into the record only: blank's report lists words, its checksum is id's to show.
  record->device_summed = unprotected_checksum(image, &id, image->config_data[0], &record->device_checksum);

  // Blankness covers the configuration word too, so a device with only that word programmed goes
  // on to the reports below.
  if (device_is_blank(image, words)) {
    printf("The device is blank: every program word and the configuration word are erased\n");
    return {.end = PROBOR_CHECKED};
  }
  uint16_t config = image->config_data[0];
  // Its words read back scrambled: a list of them would only mislead.
  if (implies_code_protection(config)) {
    printf("The device is not blank: configuration word 0x%4.4x, code protected (its program memory reads back "
           "scrambled)\n",
           static_cast<unsigned>(config));
    return {.end = PROBOR_DIFFERS};
  }
  // The count can be 0 here, when only the configuration word is programmed; the list is then
  // empty and the configuration line gives the reason.
  printf("The device is not blank: %d programmed words\n", programmed_words(image, words));
  list_programmed_words(image, words);
  if (config != ERASED) printf("Configuration word 0x%4.4x is programmed\n", static_cast<unsigned>(config));
  return {.end = PROBOR_DIFFERS};
}
