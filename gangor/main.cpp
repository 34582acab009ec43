// gangor: programs one HEX file on several programmers at once, one etchor run per port.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gangor/command_line.h"
#include "gangor/exit_status.h"
#include "gangor/port_runs.h"
#include "gangor/run_report.h"
#include "platform/in_place_file.h"

namespace {

// The etchor beside this program, named as it is with "gangor" for "etchor": as built
// (build/gangor and build/sim/gangor run the etchor in their directory) and as installed
// (gangor runs etchor, gangor-sim runs etchor-sim).
bool find_etchor(char *path, size_t size) {
  ssize_t n = readlink("/proc/self/exe", path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  char *slash = strrchr(path, '/');
  if (slash == nullptr || strncmp(slash + 1, "gangor", 6) != 0) return false;
  memcpy(slash + 1, "etchor", 6);
  return true;
}

}  // namespace

int main(int argc, char *argv[]) {
  static struct gang gang;
  hold_signals(&gang);
  if (answer_help_request(argc, argv, &gangor_help)) return gangor_exit_status({.end = GANGOR_HELP_ANSWERED});
  struct gangor_request request {};
  if (!read_gangor_command_line(argc, argv, &request))
    return gangor_exit_status({.end = GANGOR_COMMAND_LINE_REFUSED});

  static char etchor[PATH_MAX];
  if (request.etchor != nullptr) snprintf(etchor, sizeof etchor, "%s", request.etchor);
  else if (!find_etchor(etchor, sizeof etchor)) snprintf(etchor, sizeof etchor, "etchor");
  if (access(etchor, X_OK) != 0) {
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
