/*
 * Splits the identification word into type code and revision, and prints both.
 */
#include "siphor/identification.h"

struct device_type {
  uint16_t type_code;  // identification word bits 15 to 5
  const char *text;
};

static const struct device_type device_types[] = {
    {0x01, "Device is a PIC17C756,"},
    {0x09, "Device is a PIC17C766,"},
    {0x0D, "Device is a PIC17C762,"},
    {0x11, "Device is a PIC17C756A,"},
    {0x15, "Device is a PIC17C752,"},
};

const char *device_type_text(uint16_t id) {
  // For example, 0x0123 gives type code 0x09, a PIC17C766, and its low 5 bits give revision 0x003.
  uint16_t type_code = static_cast<uint16_t>(id >> 5);
  for (const struct device_type &type : device_types)
    if (type.type_code == type_code) return type.text;
  // Reached when no table entry matches, as with an identification word of 0.
  return "Device is of unknown type";
}

void print_identification(FILE *console, uint16_t id) {
  fprintf(console, "Device ID = 0x%4.4x\n", static_cast<unsigned>(id));
  fputs(device_type_text(id), console);
  fprintf(console, " Revision code 0x%3.3x\n", static_cast<unsigned>(id & 0x1F));
}
