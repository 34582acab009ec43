// metror's command line: lpt_number delay [AUTO]. The keyword AUTO asks for the timing run
// instead of the trigger loop.
#ifndef METROR_COMMAND_LINE_H
#define METROR_COMMAND_LINE_H

#include "common/help_request.h"
#include "common/start_up.h"

extern const struct tool_help metror_help;
extern const struct tool_command_line metror_command_line;

#endif
