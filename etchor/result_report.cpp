#include "etchor/result_report.h"

#include <cstdint>
#include <cstdio>

#include "common/messages.h"
#include "console/stderr_note.h"
#include "device/device_types.h"

namespace {

// The image word at `index` of an area, or the erased value one past its end (after a
// failed reset at the start of the verify pass, the address is 0x4000).
unsigned image_word(const uint16_t *area, int words, int index) {
  if (index < 0 || index >= words) return ERASED;
  return area[index];
}

}  // namespace

void report_program_result(const struct sequence_result *result, const struct device_image *image,
                           const struct device_type *type) {
  if (result->error == SEQUENCE_OK) {
    printf("Device programmed correctly\n");
    return;
  }
  unsigned image_value;
  if (result->area == CONFIG_AREA) {
    printf("Configuration data error at address 0x%4.4x\n", static_cast<unsigned>(result->address));
    image_value = image_word(image->config_data, CONFIG_WORDS, result->address);
  } else {
    printf("Program error at address 0x%4.4x\n", static_cast<unsigned>(result->address));
    image_value = image_word(image->user_data, USER_WORDS, result->address);
  }
  // The line always named the largest type; a device identified names its own.
  printf("Data value 0x%4.4x, %s data value 0x%4.4x\n", image_value, type != nullptr ? type->name : "PIC17C766",
         static_cast<unsigned>(result->data_read));
  printf("%s\n", sequence_error_text(result->error));
}

void report_identification_lost(const struct device_image *image) {
  note_on_stderr("The device could not be identified (its identification read lost a command): nothing was "
                 "programmed\n");
  const struct sequence_result lost = {TRANSMISSION_ERROR, USER_AREA, 0, 0};
  report_program_result(&lost, image, nullptr);
}
