// The build that drives real ports, metror-calibrate's beside it included.
#include "port/port_interface.h"

const char linked_build_name[] = "";
