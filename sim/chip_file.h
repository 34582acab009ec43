// The device kept between runs: an Intel HEX file (byte address = 2 x word address, low
// byte first) of every programmed user word, the identification word and the configuration word.
#ifndef SIM_CHIP_FILE_H
#define SIM_CHIP_FILE_H

#include <cstdint>
#include <string>

#include "platform/path_walk.h"
#include "sim/device_memory.h"

namespace vp {

// What the chip file held when it was last read or written (a missing file holds nothing),
// so that a journal can say which state of the file it belongs to.
struct chip_file_state {
  uint64_t digest = 0;  // of its bytes
  uint64_t length = 0;
  bool operator==(const chip_file_state &other) const { return digest == other.digest && length == other.length; }
};

chip_file_state state_of(const std::string &bytes);

// The file a chip= path stands for, in `resolved` (sim/file_paths.h). Returns "" or the whole
// reason it cannot be a chip file, e.g. "chip file F is not a regular file".
std::string resolve_chip_path(const std::string &path, walked_path &resolved);

// Fills `memory` from the file, and `state` with what it held. A missing or empty file is a
// new blank device of `type` and `rev`; so is a file without an identification word, apart
// from the words it holds. The memory starts unchanged. Returns "" or what is wrong with the
// file.
std::string load_chip_file(const walked_path &file, const device_type &type, unsigned rev, device_memory &memory,
                           chip_file_state &state);
// The same by name.
std::string load_chip_file(const std::string &path, const device_type &type, unsigned rev, device_memory &memory);

// Writes the device to FILE.tmp, syncs it and renames it over the file, so the file always
// holds a whole device; on failure the temporary file is removed and the file is as it was.
// Returns "" (and what the file now holds in `state`) or the reason it failed.
std::string save_chip_file(const walked_path &file, const device_memory &memory, chip_file_state &state);

}  // namespace vp

#endif
