#include "metror/command_line.h"

#include "link/device_image.h"

const struct tool_command_line metror_command_line = {
    3, 1, 2, "AUTO", &auto_config,
    "Error - usage is 'metror lpt_number delay [AUTO]'\n",
    "Argument 3 must be either the string 'AUTO' or must be absent\n",
};
