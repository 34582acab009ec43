// storor's command line: a subcommand, the store, and what the subcommand takes.
//   storor init STORE | version STORE | status STORE | export STORE
//   storor load STORE FILE
//   storor generate STORE start count address words [RAW]
//   storor release STORE --station=NAME [--spend]
#ifndef STOROR_COMMAND_LINE_H
#define STOROR_COMMAND_LINE_H

#include "common/help_request.h"
#include "production/number_series.h"

enum storor_command { STOROR_INIT, STOROR_VERSION, STOROR_STATUS, STOROR_EXPORT, STOROR_LOAD, STOROR_GENERATE, STOROR_RELEASE };

struct storor_request {
  enum storor_command command;
  const char *store;
  const char *file;             // load
  struct number_series series;  // generate
  const char *station;          // release
  bool spend;                   // release
};

extern const struct tool_help storor_help;

// True with `request` filled; else false with the refusal printed ("Error - ...").
bool read_storor_command_line(int argc, char *argv[], struct storor_request *request);

#endif
