// etchor's command line: filename lpt_number delay [CONFIG].
#ifndef ETCHOR_COMMAND_LINE_H
#define ETCHOR_COMMAND_LINE_H

#include "link/start_up.h"

extern const struct tool_command_line etchor_command_line;

#endif
