/*
 * Resets a device image to its erased state and tells whether a program has since been read in.
 */
#include "hex/device_image.h"

void erase_image(struct device_image *image) {
  for (int k = 0; k < USER_WORDS; k++) image->user_data[k] = ERASED;
  for (int k = 0; k < CONFIG_WORDS; k++) image->config_data[k] = ERASED;
  image->last_address = 0;
}

bool image_holds_program(const struct device_image *image) {
  return image->last_address != 0 || image->user_data[0] != ERASED;
}
