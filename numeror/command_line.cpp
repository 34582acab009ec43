#include "numeror/command_line.h"

#include <cstdio>

#define NUMEROR_USAGE "Error - usage is 'numeror filename start count address words [RAW]'\n"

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
        "  RAW           16 bits of the number in each word, instead of retlw words (0xB6kk)\n",
};

bool read_numeror_command_line(int argc, char *argv[], struct numeror_request *request) {
  if (argc != 6 && argc != 7) {
    printf(NUMEROR_USAGE);
    return false;
  }
  request->file_name = argv[1];
  char why[128];
  if (read_number_series(argv + 2, argc - 2, 7, request, why, sizeof why)) return true;
  printf("Error - %s\n", why);
  return false;
}
