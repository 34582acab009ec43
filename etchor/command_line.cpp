#include "etchor/command_line.h"

const struct tool_command_line etchor_command_line = {
    4, 2, 3, "CONFIG",
    "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n",
    "Argument 5 must be either the string 'CONFIG' or must be absent\n",
};

const struct tool_help etchor_help = {
    "etchor",
    "filename lpt_number delay [CONFIG]",
    "Programs a PIC17C7xx from an Intel HEX file and verifies it.",
    "  filename      the Intel HEX file to program\n"
    "  lpt_number    1, 2 or 3: the parallel port, the kernel's parport0 to parport2\n"
    "  delay         the delay constant, 0 to 32767: iterations of the delay loop per microsecond;\n"
    "                0 lets the clock time every wait on a real port\n"
    "  CONFIG        program the configuration word the file gives as well\n"};
