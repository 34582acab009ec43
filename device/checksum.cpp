/*
 * Sums in 32 bits and keeps the low 16: 0xFFFF + 0x0002 gives 0x0001.
 */
#include "device/checksum.h"

uint16_t memory_checksum(const uint16_t *words, int program_words, uint16_t config_word) {
  uint32_t sum = config_word & CHECKSUM_CONFIG_MASK;
  for (int address = 0; address < program_words; address++) sum += words[address];
  return static_cast<uint16_t>(sum);
}
