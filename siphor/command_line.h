// siphor's command line: filename lpt_number delay [ALL].
#ifndef SIPHOR_COMMAND_LINE_H
#define SIPHOR_COMMAND_LINE_H

#include <cstdint>

#include "link/start_up.h"

extern const struct tool_command_line siphor_command_line;

// Set by the keyword ALL: the file also holds the erased words.
extern int16_t write_all_to_file;

#endif
