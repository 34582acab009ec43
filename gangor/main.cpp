// gangor: programs one HEX file on several programmers at once, one etchor run per port.
#include <limits.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gangor/command_line.h"
#include "gangor/exit_status.h"
#include "gangor/port_runs.h"
#include "gangor/run_report.h"
#include "platform/in_place_file.h"
#include "platform/standard_descriptors.h"

int main(int argc, char *argv[]) {
  reopen_closed_standard_descriptors();
  static struct gang gang;
  hold_signals(&gang);
  if (answer_help_request(argc, argv, &gangor_help)) return gangor_exit_status({.end = GANGOR_HELP_ANSWERED});
  struct gangor_request request {};
  if (!read_gangor_command_line(argc, argv, &request))
    return gangor_exit_status({.end = GANGOR_COMMAND_LINE_REFUSED});

  static char etchor[PATH_MAX];
  if (!choose_etchor(request.etchor, etchor, sizeof etchor)) {
    fprintf(stderr, "Error - cannot run %s: %s\n", etchor, strerror(errno));
    return gangor_exit_status({.end = GANGOR_NOT_STARTED});
  }
  struct gang_report report = {.record_fd = -1, .record_path = request.record, .record_failed = false,
                               .programmed = 0, .failed_ports = {}, .failed = 0};
  if (request.record != nullptr) {
    char why[512];
    report.record_fd = open_in_place(request.record, IN_PLACE_APPEND, why, sizeof why);
    if (report.record_fd < 0) {
      fprintf(stderr, "Error - cannot use the record file %s: %s\n", request.record, why);
      return gangor_exit_status({.end = GANGOR_RECORD_REFUSED});
    }
  }
  int error = make_gang_dir(&gang);
  if (error != 0) {
    fprintf(stderr, "Error - cannot make a directory for the runs: %s\n", strerror(error));
    return gangor_exit_status({.end = GANGOR_NOT_STARTED});
  }

  start_runs(&gang, &request, etchor);
  wait_for_runs(&gang, report_run, &report);
  remove_gang_dir(&gang);
  if (gang.signal_number != 0) end_by_signal(&gang);
  print_summary(&report);
  if (report.record_failed && report.failed == 0) return gangor_exit_status({.end = GANGOR_RECORD_REFUSED});
  return gangor_exit_status({.end = GANGOR_ALL_RAN, .failed = report.failed});
}
