#include "device/config_word.h"

bool interpret_config_data(uint16_t config_data[CONFIG_WORDS]) {
  uint16_t config_word = config_data[0];

  // Only the configuration word itself may be given; the other locations come from it.
  for (int i = 1; i < CONFIG_WORDS; i++)
    if (config_data[i] != ERASED) return false;

  uint16_t group = config_word & CONFIG_GROUP_MASK;
  if (group == CONFIG_GROUP_RESERVED) group = 0;
  if (group != 0 && group != CONFIG_GROUP_MASK) return false;
  if (group == 0) config_data[CONFIG_GROUP_LOCATION] = 0x0000;
  config_data[0] = ERASED;
  for (int n = 0; n < CONFIG_GROUP_LOCATION; n++) {
    unsigned bit = 1u << n;
    if ((CONFIG_PROGRAMMED_BITS & bit) && !(config_word & bit)) config_data[n] = 0x0000;
  }

  // PM0 and PM1 complete the processor mode that PM2 starts in the group: both clear when
  // protected, and the group all set with both clear is no mode at all. The image stays
  // expanded.
  bool mode_low_bits_clear = (config_word & (CONFIG_PM0 | CONFIG_PM1)) == 0;
  return (group == 0) == mode_low_bits_clear;
}

bool implies_code_protection(uint16_t config_word) { return (config_word & CONFIG_PROCESSOR_MODE) == 0; }

bool config_words_agree(uint16_t a, uint16_t b) {
  return (a & CONFIG_PROGRAMMED_BITS) == (b & CONFIG_PROGRAMMED_BITS);
}
