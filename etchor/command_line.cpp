#include "etchor/command_line.h"

const struct tool_command_line etchor_command_line = {
    4, 2, 3, "CONFIG",
    "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n",
    "Argument 5 must be either the string 'CONFIG' or must be absent\n",
};
