/*
 * Turns a value into its hex digit: 11 gives 'B'.
 */
#include "hex/hex_profile.h"

int tohex(int value) {
  if (value >= 0 && value <= 9) return '0' + value;
  if (value >= 10 && value <= 15) return 'A' + value - 10;
  return '?';
}
