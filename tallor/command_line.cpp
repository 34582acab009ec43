/*
 * Turns the command line into a tallor_request. The options are taken first, by table, and the
 * words left over are the record files; the option values are then checked and stored. Times are
 * rewritten to one fixed-width form, so that the two bounds can be compared as plain strings. When
 * the result is false, the request may already be partly filled.
 */
#include "tallor/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/long_options.h"

#define TALLOR_USAGE "Error - usage is 'tallor [OPTION]... record_file...'\n"

namespace {

// The names must match the strings that read_tallor_command_line looks up. Only json has no value;
// it is asked for with option_given.
const struct long_option tallor_options[] = {
    {.name = "json", .value_name = nullptr, .help = "one JSON document for scripts instead of the text report"},
    {.name = "lot", .value_name = "TEXT", .help = "only the runs of lot TEXT"},
    {.name = "product", .value_name = "TEXT", .help = "only the runs of product TEXT (without one: the file's name)"},
    {.name = "since", .value_name = "TIME", .help = "only runs started at TIME or later (UTC: 2026-12-26[T09:15])"},
    {.name = "until", .value_name = "TIME", .help = "only runs started at TIME or earlier (a date: to its end)"},
    {.name = "store", .value_name = "URL",
     .help = "the records of the store at URL as well (sqlite:PATH, or a PostgreSQL connection string or URL)"},
};

const struct long_option_table tallor_option_table = {
    .options = tallor_options,
    .count = sizeof tallor_options / sizeof tallor_options[0],
};

// Reads exactly count digits and moves p past them; "09" gives 9. The ending null is not a digit,
// so a short word stops the loop in time. On false, p and value may have changed already.
bool digits(const char *&p, int count, int least, int most, int *value) {
  *value = 0;
  for (int k = 0; k < count; k++, p++) {
    if (*p < '0' || *p > '9') return false;
    *value = *value * 10 + (*p - '0');
  }
  return *value >= least && *value <= most;
}

// The month must be 1 to 12, which the caller checks first, as it indexes the table. February has
// 28 days in 1900 and 29 in 2000.
int days_in(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Always returns false, so that the caller can print and refuse in one statement.
bool refuse_time(const char *option, const char *word) {
  printf("Error - --%s=%s: TIME must be a UTC date, or a date and time: 2026-12-26, 2026-12-26T09:15[:02[.123]]\n",
         option, word);
  return false;
}

// An option not given yields nullopt, which differs from an empty text. refused is set but never
// cleared here, so one flag can serve several calls.
std::optional<std::string> text_option(const struct given_options &given, const char *name, bool *refused) {
  const char *value = option_value(&given, &tallor_option_table, name);
  if (value == nullptr) return std::nullopt;
  // "--lot=$LOT" with nothing in it would match no run and say nothing.
  if (value[0] == '\0') {
    printf("Error - --%s=TEXT: TEXT must not be empty\n", name);
    *refused = true;
  }
  return std::string(value);
}

}  // namespace

const struct tool_help tallor_help = {
    .name = "tallor",
    .usage = "record_file...",
    .summary = "Reports the yield of the runs in record files: outcomes, serial numbers, rejected parts.",
    .arguments =
        "  record_file   a file the tools' --record appended to (JSON lines); - for standard input; none is\n"
        "                needed with --store\n",
    .options = &tallor_option_table,
};

// Takes the word apart from left to right and writes bound only on success. "2026-12-26T09:15"
// becomes 2026-12-26T09:15:00.000Z as a lower bound and 2026-12-26T09:15:59.999Z as an upper one.
bool read_time_bound(const char *word, bool upper, std::string *bound) {
  const char *p = word;
  int year, month, day;
  // What the word leaves out: the start of the span it names, or its end.
  int hour = upper ? 23 : 0, minute = upper ? 59 : 0, second = upper ? 59 : 0;
  std::string millisecond;
  // The chain stops at the first mismatch, so nothing is read beyond the word's end, and days_in
  // is reached only with a valid month.
  if (!digits(p, 4, 1970, 9999, &year) || *p++ != '-' || !digits(p, 2, 1, 12, &month) || *p++ != '-' ||
      !digits(p, 2, 1, 31, &day) || day > days_in(year, month))
    return false;
  if (*p == 'T' || *p == ' ') {
    p++;
    if (!digits(p, 2, 0, 23, &hour) || *p++ != ':' || !digits(p, 2, 0, 59, &minute)) return false;
    if (*p == ':') {
      p++;
      if (!digits(p, 2, 0, 59, &second)) return false;
      if (*p == '.') {
        p++;
        while (millisecond.size() < 3 && *p >= '0' && *p <= '9') millisecond += *p++;
        // A point needs at least one digit after it. A fourth digit is left unread and fails the
        // test for the end of the word.
        if (millisecond.empty()) return false;
      }
    }
  }
  if (*p == 'Z') p++;
  if (*p != '\0') return false;
  // Fills up to three digits: .5 becomes 500 for a lower bound and 599 for an upper one. The loop
  // above stops at three, so the subtraction cannot wrap.
  millisecond.append(3 - millisecond.size(), upper ? '9' : '0');
  char time[96];
  // Each field has a fixed width, 24 characters in all, so the order of the strings is the order
  // of the times.
  snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%sZ", year, month, day, hour, minute, second,
           millisecond.c_str());
  *bound = time;
  return true;
}

bool read_tallor_command_line(int argc, char *argv[], struct tallor_request *request) {
  struct given_options given {};
  const char *offending = nullptr;
  int words = 0;
  enum option_fault fault = take_long_options(argc, argv, &tallor_option_table, &given, &words, &offending);
  if (fault != OPTIONS_TAKEN) {
    report_option_fault(fault, offending, TALLOR_USAGE);
    return false;
  }
  const char *store = option_value(&given, &tallor_option_table, "store");
  // words counts the program's name too, so less than 2 means that no record file was given.
  if (words < 2 && store == nullptr) {
    printf(TALLOR_USAGE);
    return false;
  }
  if (store != nullptr) request->store = store;
  int standard_inputs = 0;
  for (int k = 1; k < words; k++) {
    request->files.emplace_back(argv[k]);
    standard_inputs += strcmp(argv[k], "-") == 0;
  }
  if (standard_inputs > 1) {
    printf("Error - standard input (-) can be read once\n");
    return false;
  }
  request->json = option_given(&given, &tallor_option_table, "json");
  bool refused = false;
  // Both texts are read before refused is tested, so two empty values are both reported.
  request->filter.lot = text_option(given, "lot", &refused);
  request->filter.product = text_option(given, "product", &refused);
  if (refused) return false;
  for (const char *name : {"since", "until"}) {
    const char *value = option_value(&given, &tallor_option_table, name);
    // The first letter tells the two names apart, here and for the upper flag below. A bound not
    // given stays empty.
    std::string *bound = name[0] == 's' ? &request->filter.since : &request->filter.until;
    if (value != nullptr && !read_time_bound(value, name[0] == 'u', bound)) return refuse_time(name, value);
  }
  // Equal dates pass: --since and --until both 2026-12-26 run from 00:00:00.000 to 23:59:59.999 of
  // that day.
  if (!request->filter.since.empty() && !request->filter.until.empty() && request->filter.since > request->filter.until) {
    printf("Error - --since is after --until: no run could be counted\n");
    return false;
  }
  return true;
}
