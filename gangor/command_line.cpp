#include "gangor/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command_words.h"
#include "production/run_record.h"

#define GANGOR_USAGE "Error - usage is 'gangor [OPTION]... filename lpt_numbers delay [CONFIG]'\n"

namespace {

const struct long_option gangor_options[] = {
    {.name = "protect", .value_name = "WORD",
     .help = "confirm code protection for the file's configuration word WORD, on every port (needs CONFIG)"},
    {.name = "force", .value_name = nullptr, .help = "program without checking each device against the file first"},
    {.name = "record", .value_name = "FILE", .help = "have every port's run append its record to FILE, one JSON line"},
    {.name = "serial", .value_name = "FILE", .help = "give each part the next unused serial number of FILE"},
    {.name = "serial-spend-failed", .value_name = nullptr,
     .help = "mark a failed part's serial number used instead of reusing it"},
    {.name = "log", .value_name = "FILE",
     .help = "keep every run's output and gangor's lines in FILE (default: the record file's name and .log)"},
    {.name = "store", .value_name = "URL",
     .help = "take the serial numbers from the store at URL (sqlite:PATH, or a PostgreSQL connection string or "
             "URL) and store every run's record there"},
    {.name = "etchor", .value_name = "PATH", .help = "the etchor to run (default: the one beside gangor)"},
};

const struct long_option_table gangor_option_table = {
    .options = gangor_options,
    .count = sizeof gangor_options / sizeof gangor_options[0],
};

// "1,2,3": each LPT number once.
bool read_ports(const char *word, struct gangor_request *request) {
  request->port_count = 0;
  for (const char *p = word;; p++) {
    if (*p < '1' || *p > '3' || request->port_count == GANGOR_MAX_PORTS) return false;
    int lpt = *p - '0';
    for (int k = 0; k < request->port_count; k++)
      if (request->ports[k] == lpt) return false;
    request->ports[request->port_count++] = lpt;
    if (p[1] == '\0') return true;
    if (p[1] != ',') return false;
    p++;
  }
}

// 0 to 32767, as etchor takes it; etchor reads it again, this only spares a run per port.
bool read_delay(const char *word) {
  if (*word == '\0' || strlen(word) > 5) return false;
  for (const char *p = word; *p != '\0'; p++)
    if (*p < '0' || *p > '9') return false;
  return atoi(word) <= 32767;
}

}  // namespace

const struct tool_help gangor_help = {
    .name = "gangor",
    .usage = "filename lpt_numbers delay [CONFIG]",
    .summary = "Programs one HEX file on several programmers at once, one etchor run per port.",
    .arguments =
        "  filename      the Intel HEX file to program\n"
        "  lpt_numbers   the ports, 1 to 3, separated by commas: 1,2,3\n"
        "  delay         the delay constant etchor takes; 0 lets the clock time every wait\n"
        "  CONFIG        program the configuration word the file gives as well\n",
    .options = &gangor_option_table,
    .statuses =
        "  0      every part programmed\n"
        "  1-3    that many parts rejected (set them aside), the others programmed\n"
        "  4      command line refused (also one file given in two roles); nothing started\n"
        "  5      no run started: no etchor to run, or the session log cannot be used\n"
        "  6      a part to run again: a link fault, a run interrupted, or one of unknown outcome\n"
        "  7      a part refused untouched: the set-up is wrong (file, port, --protect, serial numbers)\n"
        "  9      --store: the store is out of reach; at the start nothing was started, in a tray a part was\n"
        "         not started for want of its number\n"
        "  10     --store: the store cannot be used (not a store, its schema older or newer, the station's files\n"
        "         for it); nothing was started\n"
        "  23     the record file cannot be used, or a record did not reach it (or the store)\n"
        "  Of several, the later; a gangor ended by a signal ends by it once every run has ended.\n",
};

bool read_gangor_command_line(int argc, char *argv[], struct gangor_request *request) {
  struct given_options given {};
  const char *offending = nullptr;
  int words = 0;
  enum option_fault fault = take_long_options(argc, argv, &gangor_option_table, &given, &words, &offending);
  if (fault != OPTIONS_TAKEN) {
    report_option_fault(fault, offending, GANGOR_USAGE);
    return false;
  }
  if (words != 4 && words != 5) {
    printf(GANGOR_USAGE);
    return false;
  }
  request->file_name = argv[1];
  request->delay = argv[3];
  request->config = words == 5;
  if (request->config && !keyword_matches(argv[4], "CONFIG")) {
    printf("Argument 5 must be either the string 'CONFIG' or must be absent\n");
    return false;
  }
  if (!read_ports(argv[2], request)) {
    printf("Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n");
    return false;
  }
  if (!read_delay(request->delay)) {
    printf("Error - delay must be a number from 0 to 32767\n");
    return false;
  }
  request->record = option_value(&given, &gangor_option_table, "record");
  // As the tools take it: an empty PIC17_RECORD names no file, an empty option one refused.
  if (request->record == nullptr) request->record = getenv(RECORD_ENVIRONMENT);
  if (request->record != nullptr && request->record[0] == '\0' && !option_given(&given, &gangor_option_table, "record"))
    request->record = nullptr;
  request->serial = option_value(&given, &gangor_option_table, "serial");
  request->spend_failed = option_given(&given, &gangor_option_table, "serial-spend-failed");
  request->etchor = option_value(&given, &gangor_option_table, "etchor");
  // Handed on as given: each etchor reads WORD and refuses it on its port; one too long to hand
  // on whole is no 16-bit number anyone writes.
  request->protect = option_value(&given, &gangor_option_table, "protect");
  if (request->protect != nullptr && strlen(request->protect) > GANGOR_PROTECT_MAX) {
    fprintf(stderr, "--protect=%s: WORD must be a 16-bit number, 0x hexadecimal or decimal\n", request->protect);
    return false;
  }
  if (request->protect != nullptr && !request->config) {
    fprintf(stderr, "Error - --protect needs CONFIG: without it no part is protected\n");
    return false;
  }
  request->force = option_given(&given, &gangor_option_table, "force");
  request->log = option_value(&given, &gangor_option_table, "log");
  request->store = option_value(&given, &gangor_option_table, "store");
  if (request->store != nullptr && request->serial != nullptr) {
    fprintf(stderr, "Error - --store and --serial are two sources of serial numbers: give one\n");
    return false;
  }
  return true;
}
