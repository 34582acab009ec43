// tallor: the yield report of the runs in record files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/standard_descriptors.h"
#include "tallor/command_line.h"
#include "tallor/exit_status.h"
#include "tallor/json_report.h"
#include "tallor/record_source.h"
#include "tallor/tally.h"
#include "tallor/text_report.h"

namespace {

// A serial number in two parts, on standard error as well: the operator sees it whatever
// became of the report.
void say_serial_faults(const struct yield_tally &tally) {
  // Works from the tally and not from the report, so the outcome is the same for JSON and text.
  // Each number gets one line, with its places joined by commas.
  for (const auto &[key, uses] : summarize_serial_numbers(tally).used_twice) {
    std::string where;
    for (const auto &use : uses) where += (where.empty() ? "" : ", ") + place_name(use.place);
    fprintf(stderr, "Error - serial number %s went into %zu parts (%s): a production fault\n", serial_name(key).c_str(),
            uses.size(), where.c_str());
  }
}

}  // namespace

int main(int argc, char *argv[]) {
  reopen_closed_standard_descriptors();
  if (answer_help_request(argc, argv, &tallor_help)) return tallor_exit_status({.end = TALLOR_HELP_ANSWERED});
  struct tallor_request request;
  if (!read_tallor_command_line(argc, argv, &request)) return tallor_exit_status({.end = TALLOR_COMMAND_LINE_REFUSED});

  struct yield_tally tally;
  std::vector<std::string> sources = request.files;
  // The store goes in front, so its records are tallied first and index 0 marks it in the loop.
  if (request.store) sources.insert(sources.begin(), *request.store);
  for (size_t k = 0; k < sources.size(); k++) {
    const std::string &file = sources[k];
    // Decided by position, not by name: the files start at index 1 when a store is given and at 0
    // otherwise.
    bool store = request.store && k == 0;
    std::string why;
    std::unique_ptr<record_source> source = store ? open_store_records(file, &why) : open_record_file(file, &why);
    // A report without one of its files would pass for the whole of it.
    if (source == nullptr || !tally_source(source.get(), request.filter, &tally, &why)) {
      fprintf(stderr, "Error - cannot read %s: %s; no report made\n", source ? source->name().c_str() : file.c_str(),
              why.c_str());
      return tallor_exit_status({.end = TALLOR_SOURCE_UNREADABLE});
    }
  }
  if (request.json) print_json_report(tally, request.filter);
  else print_text_report(tally, request.filter);
  // The flush brings out errors still hidden in the buffer, and ferror those of earlier writes.
  // errno is saved now because the messages below may change it.
  int error = fflush(stdout) == 0 && !ferror(stdout) ? 0 : errno;
  say_serial_faults(tally);
  // The stream can be marked as failed with no errno left to explain it; EIO then stands in. An
  // unwritten report takes precedence over a serial number used twice.
  if (error != 0 || ferror(stdout)) {
    fprintf(stderr, "Error - the report could not be written to standard output: %s\n",
            strerror(error != 0 ? error : EIO));
    return tallor_exit_status({.end = TALLOR_REPORT_UNWRITTEN});
  }
  bool twice = !summarize_serial_numbers(tally).used_twice.empty();
  return tallor_exit_status({.end = TALLOR_REPORTED, .serial_used_twice = twice});
}
