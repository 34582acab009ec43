/*
 * Looks parts up in one table, by name or by the type code in a device ID. The questions about
 * memory size go through device_type_of_id, so a new row serves them too. An ID whose code is not
 * in the table still gets an answer there: a default size, or no objection.
 */
#include "device/device_types.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "device/family.h"

const struct device_type device_types[] = {
    {.name = "PIC17C756", .type_code = 0x01, .program_words = 0x4000},
    {.name = "PIC17C766", .type_code = 0x09, .program_words = 0x4000},
    {.name = "PIC17C762", .type_code = 0x0D, .program_words = 0x2000},
    {.name = "PIC17C756A", .type_code = 0x11, .program_words = 0x4000},
    {.name = "PIC17C752", .type_code = 0x15, .program_words = 0x2000},
};

const int device_type_count = sizeof device_types / sizeof device_types[0];

const struct device_type *device_type_named(const char *name) {
  // What users leave off: the maker's prefix, and the family's.
  static const size_t left_off[] = {0, sizeof "PIC" - 1, sizeof "PIC17C" - 1};
  // Skips 0, 3 or 6 characters, so PIC17C756, 17c756 and 756 all match; the rest must match whole,
  // so 756 does not pick PIC17C756A.
  for (const struct device_type &type : device_types)
    for (size_t skip : left_off)
      if (skip < strlen(type.name) && strcasecmp(name, type.name + skip) == 0) return &type;
  return nullptr;
}

void list_device_type_names(char *text, size_t size) {
  if (size == 0) return;
  text[0] = '\0';
  size_t used = 0;
  for (int k = 0; k < device_type_count; k++) {
    int n = snprintf(text + used, size - used, "%s%s", k == 0 ? "" : ", ", device_types[k].name);
    // A name cut short would name no type.
    if (n < 0 || static_cast<size_t>(n) >= size - used) {
      // Ends the text after the last name that fitted, dropping the partial separator as well.
      text[used] = '\0';
      return;
    }
    used += static_cast<size_t>(n);
  }
}

const struct device_type *device_type_of_id(uint16_t id) {
  uint16_t type_code = static_cast<uint16_t>(id >> ID_TYPE_CODE_SHIFT);
  for (const struct device_type &type : device_types)
    if (type.type_code == type_code) return &type;
  return nullptr;
}

unsigned revision_of_id(uint16_t id) { return id & ID_REVISION_BITS; }

int program_words_of_id(uint16_t id) {
  const struct device_type *type = device_type_of_id(id);
  return type != nullptr ? type->program_words : USER_WORDS;
}

const struct device_type *type_too_small_for(uint16_t id, int last_address) {
  const struct device_type *type = device_type_of_id(id);
  // Addresses count from 0: with 0x2000 words, 0x1FFF still fits and 0x2000 does not.
  return type != nullptr && last_address >= type->program_words ? type : nullptr;
}
