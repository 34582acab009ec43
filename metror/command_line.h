// metror's command line: lpt_number delay [AUTO].
#ifndef METROR_COMMAND_LINE_H
#define METROR_COMMAND_LINE_H

#include "link/start_up.h"

extern const struct tool_command_line metror_command_line;

#endif
