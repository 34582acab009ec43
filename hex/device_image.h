// The device image: the tool's copy of a device's memory, as a HEX file holds it and as the
// device sequences program it or fill it. Device locations are 16-bit words, counted in word
// addresses.
#ifndef HEX_DEVICE_IMAGE_H
#define HEX_DEVICE_IMAGE_H

#include <cstdint>

#define ERASED 0xFFFFu
// Program memory of the largest device: word addresses 0x0000 to 0x3FFF.
#define USER_WORDS 0x4000
// The configuration locations 0 to 15, at word addresses 0xFE00 to 0xFE0F.
#define CONFIG_WORDS 16
#define CONFIG_BASE_ADDRESS 0xFE00u
// The identification word; read by the tools, never part of the image.
#define ID_ADDRESS 0xFDFFu

struct device_image {
  uint16_t user_data[USER_WORDS];
  uint16_t config_data[CONFIG_WORDS];
  // The highest user word holding a byte other than 0xFF, as the HEX reader found it; 0 when
  // there is none (or word 0 is the only one).
  int16_t last_address;
};

// Every user and configuration word ERASED, the last address 0.
void erase_image(struct device_image *image);

#endif
