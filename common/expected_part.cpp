/*
 * Looks up the type a job names, then holds the device's identification word against it. Both
 * refusals go through note_on_stderr, and the second is also left in the caller's buffer.
 */
#include "common/expected_part.h"

#include <cstdio>

#include "console/stderr_note.h"

const struct device_type *part_option_type(const char *name) {
  const struct device_type *type = device_type_named(name);
  if (type != nullptr) return type;
  char names[160];
  list_device_type_names(names, sizeof names);
  note_on_stderr("--part=%s: no such type; the types are %s\n", name, names);
  return nullptr;
}

bool device_is_expected_part(const struct device_type *expected, uint16_t id, const char *nothing_done, char *line,
                             size_t size) {
  // Types are compared by address, so `expected` must be an entry of the table device_type_of_id
  // searches, and not nullptr: an unknown device would equal that.
  const struct device_type *type = device_type_of_id(id);
  if (type == expected) return true;
  if (type != nullptr)
    snprintf(line, size, "Error - the device is a %s, the job expects a %s: %s", type->name, expected->name,
             nothing_done);
  else
    snprintf(line, size, "Error - the device (ID 0x%4.4x) is of no known type, the job expects a %s: %s",
             static_cast<unsigned>(id), expected->name, nothing_done);
  // Printed from `line`, so a small buffer cuts this message too; on a match `line` is not
  // written.
  note_on_stderr("%s\n", line);
  return false;
}
