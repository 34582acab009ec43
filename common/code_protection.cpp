/*
 * One mode bit left at 1, as in 0x0010, already means unprotected.
 */
#include "common/code_protection.h"

int implies_code_protection(uint16_t config_word) { return (config_word & PROCESSOR_MODE_BITS) == 0; }
