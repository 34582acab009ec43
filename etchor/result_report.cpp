#include "etchor/result_report.h"

#include <cstdint>
#include <cstdio>

#include "link/device_image.h"

namespace {

// The image word at `index` of an area, or the erased value one past its end (after a
// failed reset at the start of the verify pass, address is 0x4000).
unsigned image_word(const uint16_t *area, int words, int index) {
  if (index < 0 || index >= words) return ERASED;
  return area[index];
}

}  // namespace

int report_program_result(int result) {
  if (result == 0) {
    printf("Device programmed correctly\n");
    return 0;
  }
  unsigned image_value;
  if (result < 0) {
    printf("Configuration data error at address 0x%4.4x\n", static_cast<unsigned>(address));
    image_value = image_word(config_data, CONFIG_WORDS, address);
    result = -result;
  } else {
    printf("Program error at address 0x%4.4x\n", static_cast<unsigned>(address));
    image_value = image_word(user_data, USER_WORDS, address);
  }
  printf("Data value 0x%4.4x, PIC17C766 data value 0x%4.4x\n", image_value,
         static_cast<unsigned>(data_read));
  printf("%s\n", result < PROGRAM_ERRORS ? program_errors[result] : "");
  return result;
}
