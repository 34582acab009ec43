// The device kept between runs: an Intel HEX file (byte address = 2 x word address, low
// byte first) of every programmed user word, the identification word and the configuration word.
#ifndef SIM_CHIP_FILE_H
#define SIM_CHIP_FILE_H

#include <string>

#include "sim/device_memory.h"

namespace vp {

// The file a chip= path stands for, in `resolved`: every symbolic link followed (a link to a
// missing file stands for that file), a missing file resolved through its directory. Returns
// "" or the whole reason it cannot be a chip file, e.g. "chip file F is not a regular file".
std::string resolve_chip_path(const std::string &path, std::string &resolved);

// Fills `memory` from the file. A missing or empty file is a new blank device of `type` and
// `rev`; so is a file without an identification word, apart from the words it holds. The
// memory starts unchanged. Returns "" or what is wrong with the file.
std::string load_chip_file(const std::string &path, const device_type &type, unsigned rev,
                           device_memory &memory);

// Writes the device to path.tmp, syncs it and renames it over path, so the file always holds
// a whole device; on failure the temporary file is removed and path is as it was. Returns ""
// or the reason it failed.
std::string save_chip_file(const std::string &path, const device_memory &memory);

}  // namespace vp

#endif
