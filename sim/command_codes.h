// The device's eight command codes, as the virtual programmer decodes them. Kept apart from
// the link's own list on purpose: the model checks the tools, so it must not share their
// idea of what the codes are.
#ifndef SIM_COMMAND_CODES_H
#define SIM_COMMAND_CODES_H

#include <cstdint>

namespace vp {

enum class device_command : uint8_t {
  reset_address = 0x00,
  load_data = 0x02,
  read_data = 0x04,
  increment_address = 0x06,
  begin_programming = 0x08,
  load_address = 0x0A,
  read_address = 0x0C,
  end_programming = 0x0E,
};

// Index of a command in counts::commands.
constexpr unsigned index_of(device_command c) { return static_cast<unsigned>(c); }

}  // namespace vp

#endif
