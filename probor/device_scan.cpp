/*
 * Joins probor's two powered reads to their printed outcome, so that id, blank and verify report a
 * failure in the same words. The identification is read first: callers use it to choose or check
 * the word count they pass to the scan.
 */
#include "probor/device_scan.h"

#include <cstdio>

#include "common/identification_read.h"
#include "common/identification_report.h"
#include "common/memory_read.h"
#include "common/messages.h"
#include "production/run_record.h"
#include "link/port_lines.h"

bool read_and_report_identification(const struct programmer_link *link, uint16_t *id, struct run_record *record) {
  printf("Reading device...\n");
  if (!read_identification_powered(link, id)) {
    printf("Device read error at the identification word\n");
    printf("%s\n", sequence_error_text(TRANSMISSION_ERROR));
    return false;
  }
  print_identification(stdout, *id);
  record_device(record, *id);
  return true;
}

// The lines go low whether or not the read succeeded; the result is kept first, so the caller
// still gets the error.
struct sequence_result scan_device(const struct programmer_link *link, struct device_image *image, int user_words) {
  struct sequence_result r = read_memory_powered(link, image, user_words, nullptr);
  set_lines_low();
  return r;
}

bool scan_and_report(const struct programmer_link *link, struct device_image *image, int user_words) {
  struct sequence_result r = scan_device(link, image, user_words);
  if (r.error == SEQUENCE_OK) return true;
  print_read_error(&r);
  return false;
}
