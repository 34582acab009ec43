// --part=NAME: the type of part a job is for. A device of any other type is refused before any pulse or comparison, whatever else the command line
// says (--force included): a different part is never what the job meant.
#ifndef COMMON_EXPECTED_PART_H
#define COMMON_EXPECTED_PART_H

#include <cstddef>
#include <cstdint>

#include "device/device_types.h"

#define PART_LONG_OPTION \
  {.name = "part", .value_name = "NAME", .help = "refuse any device but a NAME (PIC17C756A, or 756a)"}

// The type --part names (device_type_named), or nullptr with the refusal on standard error:
// the types there are.
const struct device_type *part_option_type(const char *name);

// Whether the device in the socket, whose identification word is `id`, is a part of type
// `expected`. If not, the refusal ("Error - the device is a
// PIC17C766, the job expects a PIC17C756A: nothing was programmed", `nothing_done` at its
// end) on standard error and in `line`.
bool device_is_expected_part(const struct device_type *expected, uint16_t id, const char *nothing_done, char *line,
                             size_t size);

#endif
