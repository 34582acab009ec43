/*
 * Turns storor's words into a storor_request, or prints why they are refused and returns false.
 * The subcommand is looked up in a table first, then the options are taken out from among the
 * words, and last the number of words left is checked against that subcommand. The help text is
 * kept here as well.
 */
#include "storor/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/long_options.h"

// Also used directly as a printf format, so it must hold no percent sign.
#define STOROR_USAGE                                                                                               \
  "Error - usage is 'storor init|version|status|export STORE', 'storor load STORE FILE', "                        \
  "'storor generate STORE start count address words [RAW]' or 'storor release STORE --station=NAME [--spend]'\n"

namespace {

const struct long_option storor_options[] = {
    {.name = "station", .value_name = "NAME", .help = "release: the station whose taken numbers go back"},
    {.name = "spend", .value_name = nullptr, .help = "release: mark them spent instead, never to be given again"},
};

const struct long_option_table storor_option_table = {
    .options = storor_options,
    .count = sizeof storor_options / sizeof storor_options[0],
};

// 'load STORE FILE' counts 2. generate has 0 because it takes five or six words, which the parser
// checks by itself.
const struct {
  const char *name;
  enum storor_command command;
  int words;  // after the subcommand, the store included; 0: see below
} commands[] = {
    {.name = "init", .command = STOROR_INIT, .words = 1},
    {.name = "version", .command = STOROR_VERSION, .words = 1},
    {.name = "status", .command = STOROR_STATUS, .words = 1},
    {.name = "export", .command = STOROR_EXPORT, .words = 1},
    {.name = "load", .command = STOROR_LOAD, .words = 2},
    {.name = "generate", .command = STOROR_GENERATE, .words = 0},
    {.name = "release", .command = STOROR_RELEASE, .words = 1},
};

// Returns false so that a refusal can be written as 'return usage()'.
bool usage() {
  printf(STOROR_USAGE);
  return false;
}

}  // namespace

const struct tool_help storor_help = {
    .name = "storor",
    .usage = "command STORE [ARGUMENT]...",
    .summary = "Keeps a line's serial numbers and run records in a database: SQLite or PostgreSQL.",
    .arguments =
        "  command       init: make the store's schema, or migrate an older one to this version\n"
        "                version: the store's schema version\n"
        "                status: how many numbers are free, reserved, taken, used and spent, and the records\n"
        "                export: every run's record, one JSON line each, on standard output\n"
        "                load STORE FILE: a serial-number file's unused records (marked used in FILE)\n"
        "                generate STORE start count address words [RAW]: numbers as numeror makes them\n"
        "                release STORE --station=NAME: the station's taken numbers, free again\n"
        "  STORE         sqlite:PATH, or a libpq connection string or postgresql:// URL (no password:\n"
        "                ~/.pgpass or a service file keeps it)\n",
    .options = &storor_option_table,
};

// The request is filled in step by step, so after false it may be half set and must not be used.
// Its strings point into argv.
bool read_storor_command_line(int argc, char *argv[], struct storor_request *request) {
  // The subcommand and at least one more word must be there: 'storor status' has argc 2 and gets
  // the usage.
  if (argc < 3) return usage();
  const char *subcommand = argv[1];
  int found = -1;
  for (size_t k = 0; k < sizeof commands / sizeof commands[0]; k++)
    if (strcmp(subcommand, commands[k].name) == 0) found = static_cast<int>(k);
  if (found < 0) {
    printf("Error - no command '%s': init, version, status, export, load, generate or release\n", subcommand);
    return false;
  }
  // The options stand among the words after the subcommand.
  struct given_options given {};
  const char *offending = nullptr;
  int words = 0;
  // The subcommand stands where a program's name would, and is counted in `words`. For 'storor
  // release STORE --station=A' three arguments go in, `words` comes back as 2, and `count` below
  // is 1: the store alone.
  enum option_fault fault = take_long_options(argc - 1, argv + 1, &storor_option_table, &given, &words, &offending);
  if (fault != OPTIONS_TAKEN) {
    report_option_fault(fault, offending, STOROR_USAGE);
    return false;
  }
  char **word = argv + 2;
  int count = words - 1;
  request->command = commands[found].command;
  // Not yet known to be a store: with options only, count is 0, and the word count checks further
  // down refuse the line.
  request->store = word[0];
  request->station = option_value(&given, &storor_option_table, "station");
  request->spend = option_given(&given, &storor_option_table, "spend");
  bool release = request->command == STOROR_RELEASE;
  // Tested before the word count, so a misplaced option gets its own message instead of the usage.
  if ((request->station != nullptr || request->spend) && !release) {
    printf("Error - --station and --spend go with release alone\n");
    return false;
  }
  if (release && request->station == nullptr) {
    printf("Error - release needs --station=NAME: the station whose taken numbers go back\n");
    return false;
  }
  if (request->command == STOROR_GENERATE) {
    if (count != 5 && count != 6) return usage();
    char why[128];
    // Skips the store: the series gets start, count, address and words, with RAW as an optional
    // fifth, hence count - 1 is 4 or 5.
    if (read_number_series(word + 1, count - 1, 8, &request->series, why, sizeof why)) return true;
    printf("Error - %s\n", why);
    return false;
  }
  if (count != commands[found].words) return usage();
  // word[1] is read only after the count has matched, which for load proves that FILE is there.
  request->file = request->command == STOROR_LOAD ? word[1] : nullptr;
  return true;
}
