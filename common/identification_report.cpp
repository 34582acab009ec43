/*
 * Puts an identification word into words, as a two-line report or a short phrase; an unknown type
 * code still gets an answer.
 */
#include "common/identification_report.h"

#include "device/device_types.h"

void print_identification(FILE *console, uint16_t id) {
  fprintf(console, "Device ID = 0x%4.4x\n", static_cast<unsigned>(id));
  const struct device_type *type = device_type_of_id(id);
  if (type != nullptr)
    fprintf(console, "Device is a %s,", type->name);
  else
    fputs("Device is of unknown type", console);
  // Finishes the line begun above, for known and unknown types alike: 0x0125 has revision 0x005,
  // its low five bits.
  fprintf(console, " Revision code 0x%3.3x\n", revision_of_id(id));
}

void name_identification(uint16_t id, char *text, size_t size) {
  const struct device_type *type = device_type_of_id(id);
  if (type != nullptr) snprintf(text, size, "%s revision 0x%3.3x", type->name, revision_of_id(id));
  else snprintf(text, size, "device 0x%4.4x of unknown type", static_cast<unsigned>(id));
}
