#include "hex/device_image.h"

void erase_image(struct device_image *image) {
  for (int k = 0; k < USER_WORDS; k++) image->user_data[k] = ERASED;
  for (int k = 0; k < CONFIG_WORDS; k++) image->config_data[k] = ERASED;
  image->last_address = 0;
}
