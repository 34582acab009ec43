#include "etchor/command_line.h"

namespace {

const struct long_option options[] = {
    {.name = "protect", .value_name = "WORD", .help = "confirm code protection for the file's configuration word WORD"},
    {.name = "force", .value_name = nullptr, .help = "program without checking the device against the file first"},
};

const struct long_option_table option_table = {.options = options, .count = sizeof options / sizeof options[0]};

bool given(const struct given_options *taken, const char *name) {
  int index = long_option_index(&option_table, name);
  return index >= 0 && taken->given[index];
}

const char *value(const struct given_options *taken, const char *name) {
  int index = long_option_index(&option_table, name);
  return index >= 0 && taken->given[index] ? taken->value[index] : nullptr;
}

}  // namespace

const struct tool_command_line etchor_command_line = {
    .words_without_keyword = 4,
    .lpt_word = 2,
    .delay_word = 3,
    .keyword = "CONFIG",
    .usage_message = "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n",
    .keyword_message = "Argument 5 must be either the string 'CONFIG' or must be absent\n",
    .waits = WAITS_AS_THE_PORT_NEEDS,
    .options = &option_table,
};

const struct tool_help etchor_help = {
    .name = "etchor",
    .usage = "filename lpt_number delay [CONFIG]",
    .summary = "Programs a PIC17C7xx from an Intel HEX file and verifies it.",
    .arguments =
        "  filename      the Intel HEX file to program\n"
        "  lpt_number    1, 2 or 3: the parallel port, the kernel's parport0 to parport2\n"
        "  delay         the delay constant, 0 to 32767: iterations of the delay loop per microsecond;\n"
        "                0 lets the clock time every wait on a real port\n"
        "  CONFIG        program the configuration word the file gives as well\n",
    .options = &option_table,
};

struct etchor_options read_etchor_options(const struct given_options *taken) {
  return {
      .protect = value(taken, "protect"),
      .force = given(taken, "force"),
  };
}
