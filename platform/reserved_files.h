// Files this process keeps for its own use while it runs (the virtual programmer's chip file
// and the files beside it): a text file is never written over one, by whatever name.
#ifndef PLATFORM_RESERVED_FILES_H
#define PLATFORM_RESERVED_FILES_H

#include <string>

#include "platform/path_walk.h"

// `path`: absolute, with no link in it (walked_path::path). `what` says what the file is,
// after "NAME is ", and `owner` whose it is ("PIC17SIM").
void reserve_file(const std::string &owner, const std::string &path, const std::string &what);
// Lets every file `owner` reserved go.
void release_reserved_files(const std::string &owner);

// Whether `name` is a reserved file (the same entry, or another name of it); if so the line
// that says so, e.g. "PIC17SIM: out.hex is the chip file", in `line`, `shown_as` being the
// name the user gave.
bool is_reserved(const walked_path &name, const std::string &shown_as, std::string &line);

// The same, with what the file is ("the chip file") and whose ("PIC17SIM") apart.
bool reserved_as(const walked_path &name, std::string &owner, std::string &what);

#endif
