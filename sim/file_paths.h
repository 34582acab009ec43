// The files the virtual programmer is named in PIC17SIM (chip=, log=, vcd=): what each name
// stands for, links followed only where the kernel's protections would follow them
// (platform/path_walk.h), and how one, or a file kept beside it, is opened without ever
// waiting on, or writing to, something that is not a regular file.
#ifndef SIM_FILE_PATHS_H
#define SIM_FILE_PATHS_H

#include <string>

#include "platform/path_walk.h"

namespace vp {

// The file `path` stands for, in `resolved`: a link to a missing file stands for that file,
// a missing file is found through its directory. Returns "" or the whole reason, e.g. "log
// file F is not a regular file", with `role` ("chip", "log", "vcd") in front.
std::string resolve_side_path(const std::string &role, const std::string &path, walked_path &resolved);

// Opens the file kept beside `file` with `suffix` (".lock"; "" for the file itself) with
// `flags` (O_WRONLY or O_RDWR, O_CREAT, O_APPEND; never O_TRUNC), in file's directory, no
// link followed. A FIFO or a device is refused without blocking, and so is one a shared
// directory keeps from the caller (in_place_refusal). Returns the descriptor, or -1 with the
// reason in `reason` ("not a regular file" or strerror's).
int open_beside(const walked_path &file, const std::string &suffix, int flags, std::string &reason);

// Why the file kept beside `file` with `suffix` may not be removed, by the rule open_beside
// writes by: in a shared directory only the caller's (or the directory owner's), whatever
// kind of file it is. "" when it may, or when there is none.
std::string removal_refusal_beside(const walked_path &file, const std::string &suffix);

}  // namespace vp

#endif
