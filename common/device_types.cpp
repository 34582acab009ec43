/*
 * Splits an identification word into type code and revision and looks the type up in a table.
 * 0x0222 gives type code 0x11, a PIC17C756A, and revision 2.
 */
#include "common/device_types.h"

const struct device_type device_types[DEVICE_TYPES] = {
    {"PIC17C756", 0x01, 0x4000},
    {"PIC17C766", 0x09, 0x4000},
    {"PIC17C762", 0x0D, 0x2000},
    {"PIC17C756A", 0x11, 0x4000},
    {"PIC17C752", 0x15, 0x2000},
};

const struct device_type *device_type_of_id(uint16_t id) {
  uint16_t type_code = static_cast<uint16_t>(id >> 5);
  for (const struct device_type &type : device_types)
    if (type.type_code == type_code) return &type;
  return nullptr;
}

unsigned revision_of_id(uint16_t id) { return id & 0x1Fu; }
