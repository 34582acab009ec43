#include "probor/command_line.h"

#include <cstring>

#include "production/run_record.h"

#define PROBOR_USAGE                                                                       \
  "Error - usage is 'probor id lpt_number delay', 'probor blank lpt_number delay',\n"      \
  "'probor verify filename lpt_number delay [CONFIG]' or 'probor lines lpt_number'\n"

const char *const probor_usage = PROBOR_USAGE;

namespace {

// id and blank: lpt_number delay, nothing else.
constexpr struct tool_command_line port_and_delay = {
    .words_without_keyword = 3,
    .lpt_word = 1,
    .delay_word = 2,
    .keyword = nullptr,
    .usage_message = PROBOR_USAGE,
    .keyword_message = nullptr,
    .waits = WAITS_AS_THE_PORT_NEEDS,
    .options = &record_option_table,
};

const struct probor_subcommand subcommands[] = {
    {.name = "id", .action = PROBOR_ID, .line = port_and_delay},
    {.name = "blank", .action = PROBOR_BLANK, .line = port_and_delay},
    {.name = "verify",
     .action = PROBOR_VERIFY,
     .line = {.words_without_keyword = 4,
              .lpt_word = 2,
              .delay_word = 3,
              .keyword = "CONFIG",
              .usage_message = PROBOR_USAGE,
              .keyword_message = "Argument 6 must be either the string 'CONFIG' or must be absent\n",
              .waits = WAITS_AS_THE_PORT_NEEDS,
              .options = &record_option_table}},
    // No delay: every line is held until a key, and the supply sequences' waits are kept by
    // the clock on a real port.
    {.name = "lines",
     .action = PROBOR_LINES,
     .line = {.words_without_keyword = 2,
              .lpt_word = 1,
              .delay_word = -1,
              .keyword = nullptr,
              .usage_message = PROBOR_USAGE,
              .keyword_message = nullptr,
              .waits = WAITS_AS_THE_PORT_NEEDS,
              .options = &record_option_table}},
};

}  // namespace

const struct probor_subcommand *find_subcommand(const char *word) {
  for (const struct probor_subcommand &s : subcommands)
    if (strcmp(word, s.name) == 0) return &s;
  return nullptr;
}

const struct tool_help probor_help = {
    .name = "probor",
    .usage = "id|blank|verify|lines ...",
    .summary = "Checks a PIC17C7xx without programming it, or the programmer's lines.",
    .arguments =
        "  id lpt_number delay                  name the device, its memory, protection and blankness\n"
        "  blank lpt_number delay               status 0 when every word is erased, else 1\n"
        "  verify filename lpt_number delay [CONFIG]\n"
        "                                       compare the device with a HEX file (CONFIG: the\n"
        "                                       configuration word too)\n"
        "  lines lpt_number                     set one line at a time, socket empty, a key each\n"
        LPT_NUMBER_HELP
        "  delay         the delay constant, 0 to 32767; 0 lets the clock time every wait\n"
        "The options come after the subcommand.\n",
    .options = &record_option_table,
};
