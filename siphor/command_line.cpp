/*
 * Two constant tables describe siphor's command line, one for the start-up that checks the words,
 * one for the help text. Both point at the same option table, so the two keep to one set of
 * options.
 */
#include "siphor/command_line.h"

#include "production/run_record.h"

// Words count from the program's name: in 'siphor dev.hex 1 0' lpt_number is argv[2], delay
// argv[3].
const struct tool_command_line siphor_command_line = {
    .words_without_keyword = 4,
    .lpt_word = 2,
    .delay_word = 3,
    .keyword = "ALL",
    .usage_message = "Error - usage is 'siphor filename lpt_number delay [ALL]'\n",
    .keyword_message = "Argument 5 must be either the string 'ALL' or must be absent\n",
    .waits = WAITS_AS_THE_PORT_NEEDS,
    .options = &record_option_table,
    .options_accepted = record_options_accepted,
};

const struct tool_help siphor_help = {
    .name = "siphor",
    .usage = "filename lpt_number delay [ALL]",
    .summary = "Reads a whole PIC17C7xx into an Intel HEX file and names its type.",
    .arguments =
        "  filename      the Intel HEX file to write\n"
        LPT_NUMBER_HELP
        "  delay         the delay constant, 0 to 32767: iterations of the delay loop per microsecond;\n"
        "                0 lets the clock time every wait on a real port\n"
        "  ALL           write the erased words too\n",
    .options = &record_option_table,
};
