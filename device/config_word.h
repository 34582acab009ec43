// What a configuration word means: whether a file's word is one the tools program, its
// expansion over the 16 configuration locations, and whether it implies code protection.
#ifndef DEVICE_CONFIG_WORD_H
#define DEVICE_CONFIG_WORD_H

#include <cstdint>

#include "device/family.h"

// Checks the locations as the HEX reader left them (location 0 the word, every other one
// ERASED in a valid file) and spreads the word over them in place, each then 0x0000 (to be
// programmed) or ERASED. The group (bits 8 to 13 and 15) must be all clear or all set, or
// hold the reserved bits alone, which counts as all clear. Whether the configuration is
// valid; an invalid one may be left expanded or not.
bool interpret_config_data(uint16_t config_data[CONFIG_WORDS]);

// Whether the word selects the protected microcontroller mode (PM2, PM1 and PM0 all clear):
// the device then sends every program word back scrambled. On every word that
// interpret_config_data accepts, the same as its expansion programming the group's location.
bool implies_code_protection(uint16_t config_word);

// Whether two configuration words program the same: equal in the bits a device takes
// (CONFIG_PROGRAMMED_BITS), whatever the others hold.
bool config_words_agree(uint16_t a, uint16_t b);

#endif
