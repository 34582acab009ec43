// The files one run uses in different roles (the program file, the record file, the
// serial-number file, ...) must be different files: one file in two roles would have the
// writes of one land in the data of the other (a record appended to the serial numbers, a
// read-back renamed over the records).
#ifndef PLATFORM_FILE_ROLES_H
#define PLATFORM_FILE_ROLES_H

#include <cstddef>

struct file_role {
  const char *role;     // "the record file"
  const char *path;     // as given; nullptr: none in this run
  bool not_reserved;    // also never a file the process keeps for itself (platform/reserved_files.h)
};

// Whether two of `roles` are one file (one name, or two names of one file: hard or symbolic
// links), or one that must not be is a reserved file; if so the line that says which, e.g.
// "Error - the record file a.json is also the serial-number file b.num" or "Error - the
// program file c.hex is also the chip file (PIC17SIM)", and their indices in `pair` (the
// second -1 for a reserved file). A name that cannot be walked is left to the open that will
// refuse it.
bool file_in_two_roles(const struct file_role *roles, int count, int pair[2], char *line, size_t line_size);

#endif
