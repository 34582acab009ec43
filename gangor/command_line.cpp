/*
 * Turns gangor's arguments into a gangor_request, or prints a refusal and returns false. One
 * option table serves both the parsing and the help, and the values are fetched from it by name.
 * Once the options are taken, the path splits: with --job, only the word count and the options
 * beside it are judged; without it, the positional words are checked before the remaining options
 * are read. Both paths end with the check of the product, lot and operator texts.
 */
#include "gangor/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command_words.h"
#include "console/stderr_note.h"
#include "device/device_types.h"
#include "production/run_record.h"
#include "production/trace_text.h"

// Also passed to printf as the format itself, so the text must hold no percent sign.
#define GANGOR_USAGE "Error - usage is 'gangor [OPTION]... filename lpt_numbers delay [CONFIG]'\n"

namespace {

// A nullptr `value_name` marks a switch, asked about with option_given; the others carry a value,
// fetched with option_value. The names are looked up as strings further down, so renaming one here
// means changing its lookups and its row in job_keys_of_options too.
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
    {.name = "part", .value_name = "NAME",
     .help = "refuse, on every port, any device but a NAME (PIC17C756A, or 756a)"},
    {.name = "product", .value_name = "TEXT", .help = "the product, in every run's record"},
    {.name = "lot", .value_name = "TEXT", .help = "the lot the parts belong to, in every run's record"},
    {.name = "operator", .value_name = "TEXT", .help = "who runs the station, in every run's record"},
    {.name = "job", .value_name = "FILE", .help = "run the job FILE describes (pic17-job(5)), with no other word"},
    {.name = "check", .value_name = nullptr, .help = "with --job: check the job and say what it runs, running nothing"},
    {.name = "verbose", .value_name = nullptr,
     .help = "on a terminal, show each run's output above the ports' lines as it ends"},
};

// What the job file says instead, for an option that cannot stand beside --job; nullptr for one
// no job lets a run change.
const struct {
  // Spelled as in gangor_options, without the dashes. An option with no row here may stand beside
  // --job: etchor, lot, operator, check and verbose. A new option that a job file settles needs a
  // row, or it would be accepted there and never read.
  const char *option;
  const char *key;
} job_keys_of_options[] = {
    {.option = "protect", .key = "protect"},     {.option = "force", .key = nullptr},
    {.option = "record", .key = "record"},       {.option = "serial", .key = "serial.file"},
    {.option = "serial-spend-failed", .key = "serial.spend_failed"},
    {.option = "log", .key = "log"},             {.option = "part", .key = "part"},
    {.option = "product", .key = "product"},     {.option = "store", .key = "store"},
};

// The count comes from the array's size, so an added option is counted without a change here.
const struct long_option_table gangor_option_table = {
    .options = gangor_options,
    .count = sizeof gangor_options / sizeof gangor_options[0],
};

// "1,2,3": each LPT number once, kept in port order.
bool read_ports(const char *word, struct gangor_request *request) {
  // Indexed by the LPT number itself, with slot 0 unused; hence one element more than there are
  // ports.
  bool given[GANGOR_MAX_PORTS + 1] = {};
  for (const char *p = word;; p++) {
    // The range test must come before the lookup, since it keeps the index within 1 to 3; the '3'
    // has to follow GANGOR_MAX_PORTS. An empty list or a trailing comma ends up here on the
    // terminating zero and is refused, as is a repeated port.
    if (*p < '1' || *p > '3' || given[*p - '0']) return false;
    given[*p - '0'] = true;
    if (p[1] == '\0') break;
    if (p[1] != ',') return false;
    // Steps onto the comma, and the loop's own increment then steps onto the next digit. For "3,1"
    // that marks 3, then 1, and the ports come out as 1, 3 with a count of 2.
    p++;
  }
  request->port_count = 0;
  for (int lpt = 1; lpt <= GANGOR_MAX_PORTS; lpt++)
    if (given[lpt]) request->ports[request->port_count++] = lpt;
  return true;
}

// 0 to 32767, as etchor takes it; etchor reads it again, this only spares a run per port.
bool read_delay(const char *word) {
  // Five characters at most keep the value under 100000, so atoi cannot overflow. Leading zeros
  // count towards the length: "00005" passes, "000005" does not.
  if (*word == '\0' || strlen(word) > 5) return false;
  for (const char *p = word; *p != '\0'; p++)
    if (*p < '0' || *p > '9') return false;
  // Only digits get this far, so no sign or space can reach atoi: 32767 is taken, 32768 refused.
  return atoi(word) <= 32767;
}

// The texts every record gets: refused as etchor would refuse them, before any run.
bool trace_texts_of_request_accepted(const struct gangor_request *request) {
  const struct trace_texts texts = {.product = request->product, .lot = request->lot,
                                    .operator_name = request->operator_name};
  return trace_texts_accepted(&texts);
}

// --job=FILE: no word, and nothing the job says.
bool job_words_accepted(int words, char *argv[], const struct given_options *given, struct gangor_request *request) {
  // The count includes the program's own name, so 1 means no positional word, and argv[1] exists
  // whenever the message quotes it.
  if (words != 1) {
    note_on_stderr("Error - --job=%s takes no other word ('%s'): the job file gives them all\n", request->job, argv[1]);
    return false;
  }
  // Stops at the first match in table order, not in the order typed: with --log and --force both
  // given, only --force is named.
  for (const auto &beside : job_keys_of_options) {
    if (!option_given(given, &gangor_option_table, beside.option)) continue;
    if (beside.key != nullptr)
      note_on_stderr("Error - --%s cannot be given with --job: the job file says it (%s)\n", beside.option, beside.key);
    else
      note_on_stderr("Error - --%s cannot be given with --job: a job's parts are always checked first\n",
                     beside.option);
    return false;
  }
  return trace_texts_of_request_accepted(request);
}

}  // namespace

// The statuses text repeats what gangor_exit_status decides, and its order is the precedence among
// several outcomes; a change in either place has to be made in the other.
const struct tool_help gangor_help = {
    .name = "gangor",
    .usage = "filename lpt_numbers delay [CONFIG]",
    .summary = "Programs one HEX file on several programmers at once, one etchor run per port; on a terminal,\n"
               "a screen of the ports and trays one after another.",
    .arguments =
        "  filename      the Intel HEX file to program\n"
        "  lpt_numbers   the ports, 1 to 3, separated by commas: 1,2,3\n"
        "  delay         the delay constant etchor takes; 0 lets the clock time every wait\n"
        "  CONFIG        program the configuration word the file gives as well\n"
        "With --job=FILE, no word: the job file gives them all.\n",
    .options = &gangor_option_table,
    .statuses =
        "  0      every part programmed\n"
        "  1-3    that many parts rejected (set them aside), the others programmed\n"
        "  4      command line refused (also one file given in two roles); nothing started\n"
        "  5      no run started: no etchor to run, or the session log cannot be used\n"
        "  6      a part to run again: a link fault, a run interrupted, or one of unknown outcome\n"
        "  7      a part refused untouched: the set-up is wrong (file, port, --protect, serial numbers)\n"
        "  8      the job file refused (each mistake said with its key and line); nothing started\n"
        "  9      --store: the store is out of reach; at the start nothing was started, in a tray a part was\n"
        "         not started for want of its number\n"
        "  10     --store: the store cannot be used (not a store, its schema older or newer, the station's files\n"
        "         for it); nothing was started\n"
        "  23     the record file cannot be used, or a record did not reach it (or the store)\n"
        "  Of several, the later; a session of trays on a terminal ends with its last tray's; a gangor\n"
        "  ended by a signal ends by it once every run has ended.\n",
};

bool read_gangor_command_line(int argc, char *argv[], struct gangor_request *request) {
  struct given_options given {};
  const char *offending = nullptr;
  int words = 0;
  // The positional words stay in argv and are counted with the program's name. "gangor a.hex 1,2
  // 0" gives 4 words, with the ports in argv[2] and the delay in argv[3]; CONFIG makes it 5.
  enum option_fault fault = take_long_options(argc, argv, &gangor_option_table, &given, &words, &offending);
  if (fault != OPTIONS_TAKEN) {
    report_option_fault(fault, offending, GANGOR_USAGE);
    return false;
  }
  // These six are read before the split because they are valid with --job as well. Moved below the
  // job's return, they would be lost for a job without a message.
  request->etchor = option_value(&given, &gangor_option_table, "etchor");
  request->lot = option_value(&given, &gangor_option_table, "lot");
  request->operator_name = option_value(&given, &gangor_option_table, "operator");
  request->job = option_value(&given, &gangor_option_table, "job");
  request->check = option_given(&given, &gangor_option_table, "check");
  request->verbose = option_given(&given, &gangor_option_table, "verbose");
  if (request->job != nullptr) return job_words_accepted(words, argv, &given, request);
  // Reached only without --job, so a --check seen here has no job to look at.
  if (request->check) {
    note_on_stderr("Error - --check needs --job=FILE: it checks a job file\n");
    return false;
  }
  if (words != 4 && words != 5) {
    printf(GANGOR_USAGE);
    return false;
  }
  request->file_name = argv[1];
  request->delay = argv[3];
  // Set from the count alone, then the word itself is tested. The order matters: argv[4] is a
  // positional word only when there are five.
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
  // The option has to be asked about again because the pointer no longer tells where the value
  // came from. Only an empty string from the environment becomes nullptr; one given with --record
  // stays, so that it is not mistaken for no record at all.
  if (request->record != nullptr && request->record[0] == '\0' && !option_given(&given, &gangor_option_table, "record"))
    request->record = nullptr;
  request->serial = option_value(&given, &gangor_option_table, "serial");
  request->spend_failed = option_given(&given, &gangor_option_table, "serial-spend-failed");
  // Handed on as given: each etchor reads WORD and refuses it on its port; one too long to hand
  // on whole is no 16-bit number anyone writes.
  request->protect = option_value(&given, &gangor_option_table, "protect");
  // A WORD of exactly 32 characters is still handed on; 33 are refused here.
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
  const char *part = option_value(&given, &gangor_option_table, "part");
  const struct device_type *type = part != nullptr ? device_type_named(part) : nullptr;
  // A null type alone is no mistake, since it also stands for --part not given; both pointers are
  // needed to tell an unknown name.
  if (part != nullptr && type == nullptr) {
    char names[160];
    list_device_type_names(names, sizeof names);
    note_on_stderr("--part=%s: no such type; the types are %s\n", part, names);
    return false;
  }
  // The type's own name is stored, not the text typed, so a short form such as 756a is passed on
  // as the full name.
  request->part = type != nullptr ? type->name : nullptr;
  request->product = option_value(&given, &gangor_option_table, "product");
  request->store = option_value(&given, &gangor_option_table, "store");
  if (request->store != nullptr && request->serial != nullptr) {
    fprintf(stderr, "Error - --store and --serial are two sources of serial numbers: give one\n");
    return false;
  }
  return trace_texts_of_request_accepted(request);
}
