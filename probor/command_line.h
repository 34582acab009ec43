// probor's command lines, one per subcommand: id lpt_number delay, blank lpt_number delay,
// verify filename lpt_number delay [CONFIG], lines lpt_number. Each is read by the start-up
// from the subcommand on, the subcommand standing where the others have the tool's name.
#ifndef PROBOR_COMMAND_LINE_H
#define PROBOR_COMMAND_LINE_H

#include "common/help_request.h"
#include "common/start_up.h"

enum probor_action { PROBOR_ID, PROBOR_BLANK, PROBOR_VERIFY, PROBOR_LINES };

struct probor_subcommand {
  const char *name;
  enum probor_action action;
  struct tool_command_line line;
};

// For a command line that names no subcommand.
extern const char *const probor_usage;
extern const struct tool_help probor_help;

// verify's --part=NAME, as the start-up took it: its type, or nullptr.
const struct device_type *verify_part(const struct given_options *given);

// The subcommand named `word`, or nullptr.
const struct probor_subcommand *find_subcommand(const char *word);

#endif
