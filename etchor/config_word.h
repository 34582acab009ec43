// Checks the configuration word from the HEX file and spreads it over the 16 configuration
// locations, each then 0x0000 (to be programmed) or 0xFFFF (left erased).
#ifndef ETCHOR_CONFIG_WORD_H
#define ETCHOR_CONFIG_WORD_H

#include <cstdint>

#include "hex/device_image.h"

// The bits that select code protection, all clear or all set in a valid word: 8-13 and 15.
#define CONFIG_GROUP_MASK 0xBF00u
// The location that tells, after the expansion, whether code protection is implied.
#define CODE_PROTECT_LOCATION 15

// Works in place on the image's configuration locations. Whether the configuration is valid;
// prints nothing.
bool interpret_config_data(uint16_t config_data[CONFIG_WORDS]);

#endif
