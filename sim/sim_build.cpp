// The virtual programmer's build, metror-calibrate's beside it included.
#include "port/port_interface.h"

const char linked_build_name[] = "virtual programmer";
