/*
 * Range-checks a base before describing it; a refused base leaves `where` untouched.
 */
#include "port/io_base.h"

#include <cstdio>

bool io_base_found(unsigned base, struct port_location *where) {
  if (base < 0x0100 || base > 0xFFFF) return false;
  snprintf(where->text, sizeof where->text, "base address 0x%4.4x", base);
  return true;
}
