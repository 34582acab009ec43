/*
 * Counts the user words that differ from ERASED; device_is_blank needs that count to be zero and
 * the configuration word erased.
 */
#include "common/blank_check.h"

int programmed_words(const struct device_image *image, int user_words) {
  int count = 0;
  for (int address = 0; address < user_words; address++)
    if (image->user_data[address] != ERASED) count++;
  return count;
}

bool device_is_blank(const struct device_image *image, int user_words) {
  return image->config_data[0] == ERASED && programmed_words(image, user_words) == 0;
}
