/*
 * Holds the constant tables that main passes on: one for start_up to read the words by, one for
 * the help answer.
 */
#include "metror/command_line.h"

// The program name counts as a word: in "metror 1 500 AUTO" the port is argv[1], the delay
// argv[2], and 3 words remain without AUTO.
const struct tool_command_line metror_command_line = {
    .words_without_keyword = 3,
    .lpt_word = 1,
    .delay_word = 2,
    .keyword = "AUTO",
    .usage_message = "Error - usage is 'metror lpt_number delay [AUTO]'\n",
    .keyword_message = "Argument 3 must be either the string 'AUTO' or must be absent\n",
    // metror times the delay loop itself: its waits are the loop's alone, on any port.
    .waits = WAITS_OF_THE_LOOP_ALONE,
};

const struct tool_help metror_help = {
    .name = "metror",
    .usage = "lpt_number delay [AUTO]",
    .summary = "Times the delay loop: a trigger loop for an oscilloscope, or a timing run.",
    .arguments =
        LPT_NUMBER_HELP
        "  delay         the delay constant to try, 0 to 32767\n"
        "  AUTO          time 50000 programming cycles instead of the trigger loop\n",
};
