// etchor's command line: filename lpt_number delay [CONFIG]. CONFIG programs the
// configuration locations as well.
#ifndef ETCHOR_COMMAND_LINE_H
#define ETCHOR_COMMAND_LINE_H

#include "common/help_request.h"
#include "common/start_up.h"

extern const struct tool_help etchor_help;
extern const struct tool_command_line etchor_command_line;

#endif
