#include "siphor/command_line.h"

const struct tool_command_line siphor_command_line = {
    4, 2, 3, "ALL",
    "Error - usage is 'siphor filename lpt_number delay [ALL]'\n",
    "Argument 5 must be either the string 'ALL' or must be absent\n",
};
