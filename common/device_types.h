// The five devices the tools know: how the identification word names each, and how much
// program memory it has.
#ifndef COMMON_DEVICE_TYPES_H
#define COMMON_DEVICE_TYPES_H

#include <cstdint>

struct device_type {
  const char *name;         // "PIC17C756A"
  uint16_t type_code;       // bits 15 to 5 of the identification word
  uint16_t program_words;   // user words 0 to program_words - 1
};

#define DEVICE_TYPES 5
extern const struct device_type device_types[DEVICE_TYPES];

// The type of an identification word, or nullptr when no known device has its type code.
const struct device_type *device_type_of_id(uint16_t id);
// Bits 4 to 0 of an identification word.
unsigned revision_of_id(uint16_t id);

#endif
