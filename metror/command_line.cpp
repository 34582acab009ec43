#include "metror/command_line.h"

const struct tool_command_line metror_command_line = {
    3, 1, 2, "AUTO",
    "Error - usage is 'metror lpt_number delay [AUTO]'\n",
    "Argument 3 must be either the string 'AUTO' or must be absent\n",
};

const struct tool_help metror_help = {
    "metror",
    "lpt_number delay [AUTO]",
    "Times the delay loop: a trigger loop for an oscilloscope, or a timing run.",
    "  lpt_number    1, 2 or 3: the parallel port, the kernel's parport0 to parport2\n"
    "  delay         the delay constant to try, 0 to 32767\n"
    "  AUTO          time 50000 programming cycles instead of the trigger loop\n"};
