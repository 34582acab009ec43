// tallor's command line: [OPTION]... record_file... It reads each record file ("-" standard
// input) and reports the yield of the runs in them.
#ifndef TALLOR_COMMAND_LINE_H
#define TALLOR_COMMAND_LINE_H

#include <optional>
#include <string>
#include <vector>

#include "common/help_request.h"
#include "tallor/tally.h"

struct tallor_request {
  std::vector<std::string> files;
  std::optional<std::string> store;  // --store's URL: its records, before the files'
  bool json = false;
  struct record_filter filter;
};

extern const struct tool_help tallor_help;

// True with `request` filled; else false with the refusal printed.
bool read_tallor_command_line(int argc, char *argv[], struct tallor_request *request);

// A --since or --until TIME as the bound of record times it stands for: a date, or a date and
// a time to the minute, second or millisecond, UTC ("2026-12-26", "2026-12-26T09:15",
// "2026-12-26 09:15:02.5Z"). What it leaves out is the start of the span it names for a lower
// bound, its end for an upper one: --until=2026-12-26 takes the whole day. False for anything
// else.
bool read_time_bound(const char *word, bool upper, std::string *bound);

#endif
