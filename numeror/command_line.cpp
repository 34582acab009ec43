/*
 * Turns numeror's argv into a request for one of two jobs, writing a new file or giving taken
 * numbers back. Long options come out first, so the word counts checked afterwards cover only the
 * program name and the plain words. Whether --release was given then decides which count is right.
 * Each refusal is printed here, which leaves the caller only the exit status to choose.
 */
#include "numeror/command_line.h"

#include <cstdio>

#include "common/command_words.h"
#include "common/long_options.h"
#include "numeror/release.h"

#define NUMEROR_USAGE "Error - usage is 'numeror filename start count address words [RAW]'\n"
#define RELEASE_USAGE "Error - usage is 'numeror --release=NUMBERS filename'\n"

namespace {

// Returns false so that a caller can print and refuse in one statement.
bool refuse(const char *line) {
  printf("Error - %s\n", line);
  return false;
}

const struct long_option numeror_options[] = {
    {.name = "release", .value_name = "NUMBERS",
     .help = "give taken serial numbers of filename back (all, or 1004,1005): of parts scrapped unfinished"},
};

const struct long_option_table numeror_option_table = {.options = numeror_options, .count = 1};

}  // namespace

const struct tool_help numeror_help = {
    .name = "numeror",
    .usage = "filename start count address words [RAW]",
    .summary = "Writes a serial-number file (SQTP, .num) for etchor --serial: one record per part.",
    .arguments =
        "  filename      the file to write; it must not exist yet\n"
        "  start         the first serial number (decimal, or hexadecimal after 0x)\n"
        "  count         how many numbers, each one more than the one before\n"
        "  address       the word address of the first word, 0 to 0x3fff\n"
        "  words         the words of each number, 1 to 127\n"
        "  RAW           16 bits of the number in each word, instead of retlw words (0xB6kk)\n"
        "With --release=NUMBERS filename alone: the serial-number file whose taken numbers go back.\n",
    .options = &numeror_option_table,
};

bool read_numeror_command_line(int argc, char *argv[], struct numeror_request *request) {
  struct given_options given {};
  const char *offending = nullptr;
  // argc is passed in and written back without the options taken; the counts below depend on that.
  enum option_fault fault = take_long_options(argc, argv, &numeror_option_table, &given, &argc, &offending);
  if (fault != OPTIONS_TAKEN) {
    report_option_fault(fault, offending, NUMEROR_USAGE);
    return false;
  }
  request->release = option_value(&given, &numeror_option_table, "release");
  if (request->release != nullptr) {
    if (argc != 2) {
      printf(RELEASE_USAGE);
      return false;
    }
    // Checked while still parsing, so a malformed list is refused before the file is opened.
    if (!release_list_valid(request->release))
      return refuse("--release=NUMBERS: NUMBERS must be all, or serial numbers separated by commas");
    request->file_name = argv[1];
    return true;
  }
  // Program name, filename, start, count, address and words make 6; RAW makes 7.
  if (argc != 6 && argc != 7) {
    printf(NUMEROR_USAGE);
    return false;
  }
  request->file_name = argv[1];
  char why[128];
  // Skips the program name and filename, so the series reader gets 4 words, or 5 with RAW.
  if (read_number_series(argv + 2, argc - 2, 7, request, why, sizeof why)) return true;
  printf("Error - %s\n", why);
  return false;
}
