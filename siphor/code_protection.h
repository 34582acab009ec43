// What the configuration word siphor read says about the program memory it read: a
// code-protected device sends every user word scrambled, so the file holds no program.
#ifndef SIPHOR_CODE_PROTECTION_H
#define SIPHOR_CODE_PROTECTION_H

#include <cstdint>

#include "device/config_word.h"

// When the word implies code protection, says so on standard error: the program memory
// written to `file_name` is what the device sent, scrambled.
void warn_if_read_back_scrambled(uint16_t config_word, const char *file_name);

#endif
