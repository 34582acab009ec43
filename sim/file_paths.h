// The files the virtual programmer is named in PIC17SIM (chip=, log=, vcd=): what each name
// stands for once its links are followed, and how one is opened for writing without ever
// waiting on, or writing to, something that is not a regular file.
#ifndef SIM_FILE_PATHS_H
#define SIM_FILE_PATHS_H

#include <string>

namespace vp {

// The directory part of a path as realpath takes it, and the last component.
void split_path(const std::string &path, std::string &directory, std::string &name);

// The file `path` stands for, in `resolved`: every symbolic link followed (a link to a missing
// file stands for that file), a missing file resolved through its directory. Returns "" or
// the whole reason, e.g. "log file F is not a regular file", with `role` ("chip", "log",
// "vcd") in front.
std::string resolve_side_path(const std::string &role, const std::string &path, std::string &resolved);

// Opens the resolved file for writing, created if missing, appended to or emptied. A FIFO or
// device is refused without blocking and before anything is written or emptied. Returns the
// descriptor, or -1 with the reason in `reason`.
int open_regular_for_writing(const std::string &resolved, bool append, std::string &reason);

}  // namespace vp

#endif
