// The device image: the tool's copy of a device's memory, as a HEX file holds it and as the
// device sequences program it or fill it. Device locations are 16-bit words, counted in word
// addresses; the family (device/family.h) says how many there are and where.
#ifndef HEX_DEVICE_IMAGE_H
#define HEX_DEVICE_IMAGE_H

#include <cstdint>

#include "device/family.h"

struct device_image {
  uint16_t user_data[USER_WORDS];
  uint16_t config_data[CONFIG_WORDS];
  // The highest user word holding a byte other than 0xFF, as the HEX reader found it; 0 when
  // there is none (or word 0 is the only one).
  int16_t last_address;
};

// Every user and configuration word ERASED, the last address 0.
void erase_image(struct device_image *image);

// Whether the HEX reader gave some user word a byte other than 0xFF, in an image erased
// before: a last address of 0 is a file of one word when word 0 is not erased.
bool image_holds_program(const struct device_image *image);

#endif
