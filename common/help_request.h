// The two questions every tool answers at once, before it touches a port or asks anything:
// what it takes (--help, -h) and which version it is (--version).
#ifndef COMMON_HELP_REQUEST_H
#define COMMON_HELP_REQUEST_H

#include "common/tools_version.h"

struct long_option_table;

struct tool_help {
  const char *name;       // as installed: "etchor"
  const char *usage;      // the words after the name: "filename lpt_number delay [CONFIG]"
  const char *summary;    // one line: what the tool does
  const char *arguments;  // a line per argument, each ending in a newline
  const struct long_option_table *options = nullptr;  // its long options, if any
  const char *statuses = nullptr;  // a line per exit status, for a tool that lists them here
};

// The arguments' line about the port number, true of every kind of port.
#define LPT_NUMBER_HELP                                                                     \
  "  lpt_number    1, 2 or 3: the programmer's port, LPT1 to LPT3; which kind each is (a\n" \
  "                parallel port, GPIO lines) the port map says, pic17-ports(5)\n"

// When the command line is the tool's name and one of --help, -h or --version, and nothing
// else, prints the answer on standard output and returns true: the tool then ends with
// status 0. The version line names the build when it is not the hardware one
// ("etchor version 1.1 (virtual programmer)"). Any other command line: false, nothing printed.
bool answer_help_request(int argc, char *argv[], const struct tool_help *help);

#endif
