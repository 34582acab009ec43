/*
 * Holds the constant tables behind probor's command line: for each subcommand word, the action
 * that main switches on and the word layout that start_up reads the rest by. main finds the row
 * with find_subcommand, then hands start_up the arguments from that word on, so word positions in
 * the tables count the subcommand itself as word 0. start_up collects the options through the
 * row's option table, and verify_part later turns the collected --part into a device type.
 */
#include "probor/command_line.h"

#include <cstring>

#include "common/expected_part.h"
#include "production/run_record.h"
#include "production/trace_options.h"

// A macro, so that the constexpr port_and_delay can take the text as a literal; probor_usage is a
// const pointer but not a constexpr one, and could not stand in that initializer.
#define PROBOR_USAGE                                                                       \
  "Error - usage is 'probor id lpt_number delay', 'probor blank lpt_number delay',\n"      \
  "'probor verify filename lpt_number delay [CONFIG]' or 'probor lines lpt_number'\n"

const char *const probor_usage = PROBOR_USAGE;

namespace {

// verify's: the record's, and the part the file is for.
const struct long_option verify_options[] = {RECORD_LONG_OPTION, TRACE_LONG_OPTIONS, PART_LONG_OPTION};

// The count comes from the array's size, so it follows whatever the option macros expand to.
const struct long_option_table verify_option_table = {
    .options = verify_options,
    .count = sizeof verify_options / sizeof verify_options[0],
};

// Without --part the first check is skipped. A value that part_option_type finds no type for
// refuses the command line before the trace options are looked at.
bool verify_options_accepted(const struct given_options *given, bool) {
  const char *part = option_value(given, &verify_option_table, "part");
  if (part != nullptr && part_option_type(part) == nullptr) return false;
  return trace_options_accepted(given, &verify_option_table);
}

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
    .options_accepted = record_options_accepted,
};

// In 'probor verify a.hex 1 0 CONFIG', verify is word 0, a.hex word 1, the port word 2 and the
// delay word 3: four words, then the keyword. The keyword message says argument 6 because it
// counts from probor as argument 1. A new row also needs its own probor_action and a case in
// main's switch.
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
              .options = &verify_option_table,
              .options_accepted = verify_options_accepted}},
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
              .options = &record_option_table,
              .options_accepted = record_options_accepted}},
};

}  // namespace

// Valid only for options collected through verify_option_table, so main calls it for verify alone.
// verify_file takes nullptr as no --part given and skips the part check.
const struct device_type *verify_part(const struct given_options *given) {
  const char *part = option_value(given, &verify_option_table, "part");
  return part != nullptr ? device_type_named(part) : nullptr;
}

// The match is exact, case included: 'ID' finds nothing. `word` must not be null, which is why
// main looks only when argc is at least 2. The pointer is into the static table and stays good for
// the whole run.
const struct probor_subcommand *find_subcommand(const char *word) {
  for (const struct probor_subcommand &s : subcommands)
    if (strcmp(word, s.name) == 0) return &s;
  return nullptr;
}

// The options shown are verify's, the table that has --part; the text therefore has to say that
// this one belongs to verify alone.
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
        "The options come after the subcommand; --part is verify's alone.\n",
    .options = &verify_option_table,
};
