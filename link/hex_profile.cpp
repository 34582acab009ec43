/*
 * Converts between hex digits and values; lower-case digits give -1, and values outside 0 to 15
 * give '?'.
 */
#include "link/hex_profile.h"

int hexconv(int character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

int tohex(int value) {
  if (value >= 0 && value <= 9) return '0' + value;
  if (value >= 10 && value <= 15) return 'A' + value - 10;
  return '?';
}
