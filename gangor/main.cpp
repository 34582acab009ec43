// gangor: programs one HEX file on several programmers at once, one etchor run per port.
#include <limits.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gangor/command_line.h"
#include "gangor/exit_status.h"
#include "gangor/held_signals.h"
#include "gangor/port_runs.h"
#include "gangor/run_report.h"
#include "gangor/store_runs.h"
#include "platform/file_roles.h"
#include "platform/in_place_file.h"
#include "platform/standard_descriptors.h"

namespace {

bool files_apart(const struct gangor_request *request, const char *log) {
  const struct file_role roles[] = {
      {.role = "the program file", .path = request->file_name, .not_reserved = false},
      {.role = "the serial-number file", .path = request->serial, .not_reserved = false},
      {.role = "the record file", .path = request->record, .not_reserved = false},
      {.role = "the session log", .path = log, .not_reserved = false},
  };
  int pair[2] = {-1, -1};
  char line[2 * PATH_MAX];
  if (!file_in_two_roles(roles, 4, pair, line, sizeof line)) return true;
  fprintf(stderr, "Error - %s and %s are one file (%s): nothing was started\n", roles[pair[0]].role,
          roles[pair[1]].role, roles[pair[1]].path);
  return false;
}

// The session's first line in its log: when, what and where.
std::string session_line(const struct gangor_request *request) {
  char when[32];
  time_t now = time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string ports;
  for (int k = 0; k < request->port_count; k++) ports += (k == 0 ? "" : ",") + std::to_string(request->ports[k]);
  return std::string("gangor ") + when + ": " + request->file_name + " on LPT " + ports +
         (request->record != nullptr ? std::string(", records in ") + request->record : "");
}

// gangor's own lines on standard error and in the session log.
void say(struct gang_report *report, std::string *said) {
  if (said->empty()) return;
  fflush(stdout);
  fputs(said->c_str(), stderr);
  fflush(stderr);
  std::string text = *said;
  text.pop_back();
  log_line(report, text.c_str());
  said->clear();
}

}  // namespace

int main(int argc, char *argv[]) {
  reopen_closed_standard_descriptors();
  static struct gang gang;
  hold_signals(&gang.signals);
  if (answer_help_request(argc, argv, &gangor_help)) return gangor_exit_status({.end = GANGOR_HELP_ANSWERED});
  struct gangor_request request {};
  if (!read_gangor_command_line(argc, argv, &request))
    return gangor_exit_status({.end = GANGOR_COMMAND_LINE_REFUSED});
  std::string log = request.log != nullptr ? request.log : request.record != nullptr ? std::string(request.record) + ".log" : "";
  if (!files_apart(&request, log.empty() ? nullptr : log.c_str()))
    return gangor_exit_status({.end = GANGOR_COMMAND_LINE_REFUSED});

  static char etchor[PATH_MAX];
  if (!choose_etchor(request.etchor, etchor, sizeof etchor)) {
    fprintf(stderr, "Error - cannot run %s: %s\n", etchor, strerror(errno));
    return gangor_exit_status({.end = GANGOR_NOT_STARTED});
  }
  static struct gang_report report;
  report.request = &request;
  report.etchor = etchor;
  report.gang = &gang;
  report.record_fd = report.log_fd = -1;
  report.log_path = log.c_str();
  std::string said;
  char why[512];
  if (request.record != nullptr) {
    report.record_fd = open_in_place(request.record, IN_PLACE_APPEND, why, sizeof why);
    if (report.record_fd < 0) {
      fprintf(stderr, "Error - cannot use the record file %s: %s\n", request.record, why);
      return gangor_exit_status({.end = GANGOR_RECORD_REFUSED});
    }
  }
  if (!log.empty()) {
    report.log_fd = open_in_place(log.c_str(), IN_PLACE_APPEND, why, sizeof why);
    if (report.log_fd < 0) {
      fprintf(stderr, "Error - cannot use the session log %s: %s\n", log.c_str(), why);
      return gangor_exit_status({.end = GANGOR_NOT_STARTED});
    }
    log_line(&report, session_line(&request).c_str());
  }
  if (request.store != nullptr) {
    enum station_start start = begin_store_station(&request, &report.station, &said);
    say(&report, &said);
    if (start != STATION_READY) {
      end_store_station(report.station, &said);
      return gangor_exit_status({.end = start == STATION_UNREACHABLE ? GANGOR_STORE_UNREACHABLE : GANGOR_STORE_REFUSED});
    }
    gang.prepare = prepare_store_run;
    gang.prepare_context = report.station;
  }

  start_runs(&gang, &request, etchor);
  wait_for_runs(&gang, report_run, &report);
  end_store_station(report.station, &said);
  say(&report, &said);
  print_summary(&report);
  if (gang.signal_number != 0) end_by_signal(gang.signal_number);
  return gangor_exit_status({.end = GANGOR_ALL_RAN,
                             .rejected = report.count[OUTCOME_REJECTED],
                             .untouched = report.count[OUTCOME_UNTOUCHED],
                             .run_again = report.count[OUTCOME_LINK_FAULT] + report.count[OUTCOME_INTERRUPTED] +
                                          report.count[OUTCOME_UNKNOWN],
                             .record_failed = report.record_failed,
                             .store_unreachable = report.store_unreachable});
}
