#include "numeror/command_line.h"

#include <cstdio>

#include "common/command_words.h"
#include "common/long_options.h"
#include "production/serial_numbers.h"
#include "device/family.h"
#include "numeror/release.h"

#define NUMEROR_USAGE "Error - usage is 'numeror filename start count address words [RAW]'\n"
#define RELEASE_USAGE "Error - usage is 'numeror --release=NUMBERS filename'\n"

// More parts than any production run, and a file that still fits a disk.
#define MOST_RECORDS 10000000ull

namespace {

bool refuse(const char *line) {
  printf("Error - %s\n", line);
  return false;
}

// The largest number `words` words hold: a byte each as retlw, 16 bits each raw.
uint64_t largest_number(int words, bool raw) {
  int bits = words * (raw ? 16 : 8);
  return bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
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
    if (!release_list_valid(request->release))
      return refuse("--release=NUMBERS: NUMBERS must be all, or serial numbers separated by commas");
    request->file_name = argv[1];
    return true;
  }
  if (argc != 6 && argc != 7) {
    printf(NUMEROR_USAGE);
    return false;
  }
  if (argc == 7 && !keyword_matches(argv[6], "RAW")) return refuse("argument 7 must be RAW or absent");
  request->file_name = argv[1];
  request->raw = argc == 7;
  uint64_t address = 0, words = 0;
  if (!unsigned_argument(argv[2], UINT64_MAX, &request->start)) return refuse("start must be a number");
  if (!unsigned_argument(argv[3], MOST_RECORDS, &request->count) || request->count == 0)
    return refuse("count must be a number from 1 to 10000000");
  if (!unsigned_argument(argv[4], USER_WORDS - 1, &address)) return refuse("address must be a word address from 0 to 0x3fff");
  if (!unsigned_argument(argv[5], SERIAL_MAX_WORDS, &words) || words == 0)
    return refuse("words must be a number from 1 to 127");
  if (address + words > USER_WORDS) return refuse("the words go past word 0x3fff");
  request->address = static_cast<uint16_t>(address);
  request->words = static_cast<int>(words);
  uint64_t largest = largest_number(request->words, request->raw);
  if (request->start > largest || request->count - 1 > largest - request->start) {
    printf("Error - the last number does not fit in %d %s word%s (at most %llu)\n", request->words,
           request->raw ? "raw" : "retlw", request->words == 1 ? "" : "s", static_cast<unsigned long long>(largest));
    return false;
  }
  return true;
}
