#include "probor/command_line.h"

#include <cstring>

#define PROBOR_USAGE                                                                       \
  "Error - usage is 'probor id lpt_number delay', 'probor blank lpt_number delay',\n"      \
  "'probor verify filename lpt_number delay [CONFIG]' or 'probor lines lpt_number'\n"

const char *const probor_usage = PROBOR_USAGE;

namespace {

const struct probor_subcommand subcommands[] = {
    {"id", PROBOR_ID, {3, 1, 2, nullptr, PROBOR_USAGE, nullptr}},
    {"blank", PROBOR_BLANK, {3, 1, 2, nullptr, PROBOR_USAGE, nullptr}},
    {"verify", PROBOR_VERIFY,
     {4, 2, 3, "CONFIG", PROBOR_USAGE, "Argument 6 must be either the string 'CONFIG' or must be absent\n"}},
    // No delay: every line is held until a key, and the supply sequences' waits are kept by
    // the clock on a real port.
    {"lines", PROBOR_LINES, {2, 1, -1, nullptr, PROBOR_USAGE, nullptr}},
};

}  // namespace

const struct probor_subcommand *find_subcommand(const char *word) {
  for (const struct probor_subcommand &s : subcommands)
    if (strcmp(word, s.name) == 0) return &s;
  return nullptr;
}

const struct tool_help probor_help = {
    "probor",
    "id|blank|verify|lines ...",
    "Checks a PIC17C7xx without programming it, or the programmer's lines.",
    "  id lpt_number delay                  name the device, its memory, protection and blankness\n"
    "  blank lpt_number delay               status 0 when every word is erased, else 1\n"
    "  verify filename lpt_number delay [CONFIG]\n"
    "                                       compare the device with a HEX file (CONFIG: the\n"
    "                                       configuration word too)\n"
    "  lines lpt_number                     set one line at a time, socket empty, a key each\n"
    "  lpt_number    1, 2 or 3: the parallel port, the kernel's parport0 to parport2\n"
    "  delay         the delay constant, 0 to 32767; 0 lets the clock time every wait\n",
};
