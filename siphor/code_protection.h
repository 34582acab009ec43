// What the configuration word siphor read says about the program memory it read: a
// code-protected device sends every user word scrambled, so the file holds no program.
#ifndef SIPHOR_CODE_PROTECTION_H
#define SIPHOR_CODE_PROTECTION_H

#include <cstdint>

// The processor mode bits of the configuration word: PM2 (15), PM1 (6), PM0 (4).
#define PROCESSOR_MODE_BITS 0x8050u

// 1 when all three are programmed (0): the protected microcontroller mode.
int implies_code_protection(uint16_t config_word);

// When the word implies code protection, says so on standard error: the program memory
// written to `file_name` is what the device sent, scrambled.
void warn_if_read_back_scrambled(uint16_t config_word, const char *file_name);

#endif
