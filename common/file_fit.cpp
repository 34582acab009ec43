/*
 * Compares a file's last word address with the identified device's memory. With 0x2000 program
 * words, 0x1FFF still fits and 0x2000 is refused.
 */
#include "common/file_fit.h"

#include <cstdio>

#include "common/device_types.h"

bool file_fits_device(uint16_t id, int last_address) {
  const struct device_type *type = device_type_of_id(id);
  if (type == nullptr || last_address < type->program_words) return true;
  // Before the refusal the caller prints on standard output.
  fflush(stdout);
  fprintf(stderr, "Error - the device is a %s, whose last word address is 0x%4.4x; the file's is 0x%4.4x\n",
          type->name, static_cast<unsigned>(type->program_words - 1), static_cast<unsigned>(last_address));
  return false;
}
