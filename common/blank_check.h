// Whether what a read found is a device never programmed.
#ifndef COMMON_BLANK_CHECK_H
#define COMMON_BLANK_CHECK_H

#include "hex/device_image.h"

// Programmed (not erased) words among user words 0 to `user_words` - 1 of the image.
int programmed_words(const struct device_image *image, int user_words);

// Whether those user words and the configuration word (location 0) are all erased.
bool device_is_blank(const struct device_image *image, int user_words);

#endif
