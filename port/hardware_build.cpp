// The build that drives real ports, metror-calibrate's beside it included.
#include "port/port_interface.h"

const struct build_names linked_build = {.record = "hardware", .version_note = nullptr, .port_map = "/etc/pic17/ports"};
