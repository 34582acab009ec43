#include "etchor/config_word.h"

#include <cstdint>

#include "hex/device_image.h"

bool interpret_config_data(uint16_t config_data[CONFIG_WORDS]) {
  uint16_t config_word = config_data[0];

  // Only the configuration word itself may be given; the other locations come from it.
  for (int i = 1; i < CONFIG_WORDS; i++)
    if (config_data[i] != ERASED) return false;

  uint16_t group = config_word & CONFIG_GROUP_MASK;
  if (group == 0)
    config_data[CODE_PROTECT_LOCATION] = 0x0000;
  else if (group != CONFIG_GROUP_MASK)
    return false;

  if (!(config_word & 0x4000u)) config_data[14] = 0x0000;
  const int single_bits[] = {6, 4, 3, 2, 1};
  for (int bit : single_bits)
    if (!(config_word & (1u << bit))) config_data[bit] = 0x0000;
  config_data[0] = (config_word & 0x0001u) ? ERASED : 0x0000;

  // Bits 4 and 6 complete the processor mode: both clear when protected, and the group all
  // set with both clear is no mode at all. The image stays expanded.
  bool mode_low_bits_clear = !(config_word & 0x0010u) && !(config_word & 0x0040u);
  if (group == 0 && !mode_low_bits_clear) return false;
  if (group != 0 && mode_low_bits_clear) return false;
  return true;
}
