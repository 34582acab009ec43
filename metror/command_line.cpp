#include "metror/command_line.h"

const struct tool_command_line metror_command_line = {
    3, 1, 2, "AUTO",
    "Error - usage is 'metror lpt_number delay [AUTO]'\n",
    "Argument 3 must be either the string 'AUTO' or must be absent\n",
};
