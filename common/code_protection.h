// What a configuration word says about code protection: a protected device sends every
// program word back scrambled.
#ifndef COMMON_CODE_PROTECTION_H
#define COMMON_CODE_PROTECTION_H

#include <cstdint>

// The processor mode bits of the configuration word: PM2 (15), PM1 (6), PM0 (4).
#define PROCESSOR_MODE_BITS 0x8050u

// 1 when all three are programmed (0): the protected microcontroller mode.
int implies_code_protection(uint16_t config_word);

#endif
