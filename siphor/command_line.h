// siphor's command line: filename lpt_number delay [ALL]. The keyword ALL writes the erased
// words to the file as well.
#ifndef SIPHOR_COMMAND_LINE_H
#define SIPHOR_COMMAND_LINE_H

#include "common/help_request.h"
#include "common/start_up.h"

extern const struct tool_help siphor_help;
extern const struct tool_command_line siphor_command_line;

#endif
