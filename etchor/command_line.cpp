/*
 * Describes the command line as data and turns the options taken from it into the values a run
 * uses. The same option table serves the parsing, the help text and the lookups by name.
 * etchor_options_accepted has to run before read_etchor_options, which converts the same texts
 * again but reports no fault. File names and descriptor numbers are handed on as text, not opened
 * or converted here.
 */
#include "etchor/command_line.h"

#include "etchor/protect_option.h"
#include "common/expected_part.h"
#include "production/run_record.h"
#include "production/trace_options.h"

// Read by name (option_given, option_value), so the order of the rows does not matter.
static const struct long_option etchor_options[] = {
    {.name = "protect", .value_name = "WORD",
     .help = "confirm code protection for the file's configuration word WORD (with CONFIG)"},
    {.name = "force", .value_name = nullptr, .help = "program without checking the device against the file first"},
    RECORD_LONG_OPTION,
    {.name = "serial", .value_name = "FILE", .help = "program the next unused serial number of FILE (.num)"},
    {.name = "serial-spend-failed", .value_name = nullptr,
     .help = "mark a failed part's serial number used instead of reusing it"},
    {.name = "record-fd", .value_name = "N",
     .help = "for a front-end: write the record line to open descriptor N as well"},
    {.name = "parent-fd", .value_name = "N",
     .help = "for a front-end: stop as on SIGTERM once the other end of pipe N closes"},
    {.name = "progress-fd", .value_name = "N",
     .help = "for a front-end: say each step and every 64 words on pipe N, never waiting for it"},
    PART_LONG_OPTION,
    TRACE_LONG_OPTIONS,
};

// The count is taken from the array itself, so a new row, or the rows a macro adds, need no number
// changed.
static const struct long_option_table etchor_option_table = {
    .options = etchor_options,
    .count = sizeof etchor_options / sizeof etchor_options[0],
};

// Before the port is taken: a WORD that is no number, or one given without CONFIG, a part of
// no known type, or a text no record should hold, refuses the run as a usage error.
static bool etchor_options_accepted(const struct given_options *given, bool with_config) {
  // nullptr means the option was not given, which is why each check is skipped then. The first
  // fault found ends the checks.
  const char *protect = option_value(given, &etchor_option_table, "protect");
  if (protect != nullptr && !protect_option_accepted(protect, with_config)) return false;
  const char *part = option_value(given, &etchor_option_table, "part");
  // An unknown name has to stop here: read_etchor_options would turn it into nullptr, which there
  // means that any part will do.
  if (part != nullptr && part_option_type(part) == nullptr) return false;
  return trace_options_accepted(given, &etchor_option_table);
}

// Words are counted from the program's own name as word 0. In "etchor a.hex 1 0 CONFIG" the port
// is word 2, the delay word 3, and the four words before CONFIG are the words_without_keyword. The
// keyword is thus the fifth word, the "Argument 5" of the message.
const struct tool_command_line etchor_command_line = {
    .words_without_keyword = 4,
    .lpt_word = 2,
    .delay_word = 3,
    .keyword = "CONFIG",
    .usage_message = "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n",
    .keyword_message = "Argument 5 must be either the string 'CONFIG' or must be absent\n",
    .waits = WAITS_AS_THE_PORT_NEEDS,
    .options = &etchor_option_table,
    .options_accepted = etchor_options_accepted,
};

// The usage here and the usage_message above are separate texts: a change to the positional words
// has to be made in both, and in `arguments`. LPT_NUMBER_HELP must stay a string literal, because
// it is joined to its neighbours at compile time.
const struct tool_help etchor_help = {
    .name = "etchor",
    .usage = "filename lpt_number delay [CONFIG]",
    .summary = "Programs a PIC17C7xx from an Intel HEX file and verifies it.",
    .arguments =
        "  filename      the Intel HEX file to program\n"
        LPT_NUMBER_HELP
        "  delay         the delay constant, 0 to 32767: iterations of the delay loop per microsecond;\n"
        "                0 lets the clock time every wait on a real port\n"
        "  CONFIG        program the configuration word the file gives as well\n",
    .options = &etchor_option_table,
};

// Copies no text: the pointers in the result are those option_value gave, good only as long as the
// text they point to.
struct etchor_options read_etchor_options(const struct given_options *taken) {
  const char *protect = option_value(taken, &etchor_option_table, "protect");
  // Stays 0 without --protect, but 0 can also be a WORD the user gave, so test `protect`, not this
  // value, to learn whether the option was there.
  uint16_t protect_word = 0;
  // The outcome can be dropped because a WORD that is no number was refused at the start-up.
  if (protect != nullptr) (void)read_protect_word(protect, &protect_word);
  const char *part = option_value(taken, &etchor_option_table, "part");
  return {
      .protect = protect,
      .protect_word = protect_word,
      .force = option_given(taken, &etchor_option_table, "force"),
      .record = option_value(taken, &etchor_option_table, "record"),
      .serial = option_value(taken, &etchor_option_table, "serial"),
      .serial_spend_failed = option_given(taken, &etchor_option_table, "serial-spend-failed"),
      .record_fd = option_value(taken, &etchor_option_table, "record-fd"),
      .parent_fd = option_value(taken, &etchor_option_table, "parent-fd"),
      .part = part != nullptr ? device_type_named(part) : nullptr,
      .product = option_value(taken, &etchor_option_table, "product"),
      .lot = option_value(taken, &etchor_option_table, "lot"),
      .operator_name = option_value(taken, &etchor_option_table, "operator"),
      .progress_fd = option_value(taken, &etchor_option_table, "progress-fd"),
  };
}
