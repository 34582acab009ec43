// The virtual programmer's build, metror-calibrate's beside it included.
#include "port/port_interface.h"

const struct build_names linked_build = {.record = "virtual", .version_note = "virtual programmer", .port_map = nullptr};
