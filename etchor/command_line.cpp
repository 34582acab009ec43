#include "etchor/command_line.h"

#include "production/run_record.h"

// Read by name (option_given, option_value), so the order of the rows does not matter.
static const struct long_option etchor_options[] = {
    {.name = "protect", .value_name = "WORD", .help = "confirm code protection for the file's configuration word WORD"},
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
};

static const struct long_option_table etchor_option_table = {
    .options = etchor_options,
    .count = sizeof etchor_options / sizeof etchor_options[0],
};

const struct tool_command_line etchor_command_line = {
    .words_without_keyword = 4,
    .lpt_word = 2,
    .delay_word = 3,
    .keyword = "CONFIG",
    .usage_message = "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n",
    .keyword_message = "Argument 5 must be either the string 'CONFIG' or must be absent\n",
    .waits = WAITS_AS_THE_PORT_NEEDS,
    .options = &etchor_option_table,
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
    .options = &etchor_option_table,
};

struct etchor_options read_etchor_options(const struct given_options *taken) {
  return {
      .protect = option_value(taken, &etchor_option_table, "protect"),
      .force = option_given(taken, &etchor_option_table, "force"),
      .record = option_value(taken, &etchor_option_table, "record"),
      .serial = option_value(taken, &etchor_option_table, "serial"),
      .serial_spend_failed = option_given(taken, &etchor_option_table, "serial-spend-failed"),
      .record_fd = option_value(taken, &etchor_option_table, "record-fd"),
      .parent_fd = option_value(taken, &etchor_option_table, "parent-fd"),
      .progress_fd = option_value(taken, &etchor_option_table, "progress-fd"),
  };
}
