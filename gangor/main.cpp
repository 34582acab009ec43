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
#include "gangor/job_checks.h"
#include "gangor/job_file.h"
#include "gangor/port_runs.h"
#include "gangor/run_report.h"
#include "gangor/store_runs.h"
#include "platform/file_roles.h"
#include "platform/in_place_file.h"
#include "platform/standard_descriptors.h"

namespace {

// True when no two roles share a file. It runs for a job and for a plain command line alike,
// before the record file and the log are opened for appending.
bool files_apart(const struct gangor_request *request, const char *log) {
  // A record appended to the job would spoil it as surely as one appended to the program, or
  // to a SQLite store.
  std::string sqlite = request->store != nullptr && strncmp(request->store, "sqlite:", 7) == 0 ? request->store + 7 : "";
  // A server's store is no file, so its role gets a null path, as do the roles the request leaves
  // out.
  const struct file_role roles[] = {
      {.role = "the job file", .path = request->job, .not_reserved = false},
      {.role = "the program file", .path = request->file_name, .not_reserved = false},
      {.role = "the serial-number file", .path = request->serial, .not_reserved = false},
      {.role = "the record file", .path = request->record, .not_reserved = false},
      {.role = "the session log", .path = log, .not_reserved = false},
      {.role = "the store", .path = sqlite.empty() ? nullptr : sqlite.c_str(), .not_reserved = false},
  };
  // Receives the places in `roles` of the two that clash, which is how the message can name both.
  int pair[2] = {-1, -1};
  char line[2 * PATH_MAX];
  if (!file_in_two_roles(roles, sizeof roles / sizeof roles[0], pair, line, sizeof line)) return true;
  fprintf(stderr, "Error - %s and %s are one file (%s): nothing was started\n", roles[pair[0]].role,
          roles[pair[1]].role, roles[pair[1]].path);
  return false;
}

// The job's mistakes said, the last line says the job is refused.
bool job_taken(struct gangor_request *request, struct gangor_job *job, struct job_files *files) {
  static struct job_mistakes mistakes;
  // The order matters: check_job_files follows job->part and opens job->hex, which are surely set
  // only when the reading found no mistake. The request is filled last, so a refused job leaves it
  // as the command line made it.
  if (read_job_file(request->job, job, &mistakes) && check_job_files(job, files, &mistakes)) {
    request_of_job(job, files, request);
    return true;
  }
  int count = say_job_mistakes(&mistakes);
  fprintf(stderr, "Error - the job %s is refused (%d mistake%s): nothing was started\n", request->job, count,
          count == 1 ? "" : "s");
  return false;
}

// What every record of the session says besides, for its first line.
std::string trace_of(const struct gangor_request *request) {
  // Each piece starts with a space and ends with a comma, as in " product Blink, lot 7,", because
  // session_line puts the program's name right after. Names not given are left out.
  std::string trace;
  if (request->job != nullptr) trace += std::string(" job ") + request->job + ",";
  for (const auto &[name, text] : {std::pair{"product", request->product}, std::pair{"lot", request->lot},
                                   std::pair{"operator", request->operator_name}})
    if (text != nullptr) trace += std::string(" ") + name + " " + text + ",";
  return trace;
}

// The session's first line in its log: when, what and where.
std::string session_line(const struct gangor_request *request) {
  char when[32];
  time_t now = time(nullptr);
  struct tm utc {};
  // UTC, so that the Z written after the time is true in whatever time zone the station is set to.
  gmtime_r(&now, &utc);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string ports;
  for (int k = 0; k < request->port_count; k++) ports += (k == 0 ? "" : ",") + std::to_string(request->ports[k]);
  return std::string("gangor ") + when + ":" + trace_of(request) + " " + request->file_name + " on LPT " + ports +
         (request->record != nullptr ? std::string(", records in ") + request->record : "");
}

// gangor's own lines on standard error and in the session log.
void say(struct gang_report *report, std::string *said) {
  // Besides saving an empty line, this guards pop_back below, which needs at least one character.
  if (said->empty()) return;
  // Lines already printed on standard output come first when both streams go to one place.
  fflush(stdout);
  fputs(said->c_str(), stderr);
  fflush(stderr);
  std::string text = *said;
  // log_line is given its text without a line end, as it is for session_line. What is said must
  // therefore end in one, or its last letter would be lost in the log.
  text.pop_back();
  log_line(report, text.c_str());
  said->clear();
}

}  // namespace

int main(int argc, char *argv[]) {
  // Must come before anything opens a descriptor: a closed 0, 1 or 2 would be given to the next
  // file opened, and messages would be written into it. The signal descriptor made below is the
  // first such case.
  reopen_closed_standard_descriptors();
  static struct gang gang;
  hold_signals(&gang.signals);
  if (answer_help_request(argc, argv, &gangor_help)) return gangor_exit_status({.end = GANGOR_HELP_ANSWERED});
  // Zeroed, so that a null text means "not given" in the tests below.
  struct gangor_request request {};
  if (!read_gangor_command_line(argc, argv, &request))
    return gangor_exit_status({.end = GANGOR_COMMAND_LINE_REFUSED});
  // The request keeps pointers into these two once the job is taken, so neither may change after
  // that.
  static struct gangor_job job;
  static struct job_files job_files;
  if (request.job != nullptr && !job_taken(&request, &job, &job_files))
    return gangor_exit_status({.end = GANGOR_JOB_REFUSED});
  // The log asked for, else the record file's name with ".log" ("tray.txt" gives "tray.txt.log"),
  // else none, which the empty string stands for.
  std::string log = request.log != nullptr ? request.log : request.record != nullptr ? std::string(request.record) + ".log" : "";
  if (!files_apart(&request, log.empty() ? nullptr : log.c_str()))
    return gangor_exit_status({.end = request.job != nullptr ? GANGOR_JOB_REFUSED : GANGOR_COMMAND_LINE_REFUSED});
  // After files_apart, so that --check also refuses a file in two roles, and before anything is
  // opened for writing or started.
  if (request.check) {
    print_job(&job, &job_files, &request);
    return gangor_exit_status({.end = GANGOR_JOB_CHECKED});
  }

  // Told only here, so that help, --check and the refusals above work even without the signal
  // descriptor.
  if (gang.signals.fd < 0) {
    fprintf(stderr, "Error - cannot wait for the runs' signals: %s\n", strerror(gang.signals.fd_error));
    return gangor_exit_status({.end = GANGOR_NOT_STARTED});
  }

  static char etchor[PATH_MAX];
  if (!choose_etchor(request.etchor, etchor, sizeof etchor)) {
    fprintf(stderr, "Error - cannot run %s: %s\n", etchor, strerror(errno));
    return gangor_exit_status({.end = GANGOR_NOT_STARTED});
  }
  static struct gang_report report;
  report.request = &request;
  report.etchor = etchor;
  report.gang = &gang;
  // The report is static and starts as zeros, and 0 is a real descriptor; -1 says that neither
  // file is open.
  report.record_fd = report.log_fd = -1;
  // Points into `log`, which must stay unchanged until main ends.
  report.log_path = log.c_str();
  std::string said;
  char why[512];
  if (request.record != nullptr) {
    // Opened before the first run, so a record file that cannot be used is found before any part
    // is touched.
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
  }
  if (request.store != nullptr) {
    enum station_start start = begin_store_station(&request, &report.station, &said);
    // Said before the outcome is judged, so that a refusal's words are seen too; the log is opened
    // above so that they reach it as well.
    say(&report, &said);
    if (start != STATION_READY) {
      end_store_station(report.station, &said);
      return gangor_exit_status({.end = start == STATION_UNREACHABLE ? GANGOR_STORE_UNREACHABLE : GANGOR_STORE_REFUSED});
    }
    // Set only with a store; otherwise `prepare` stays null, since `gang` is static.
    gang.prepare = prepare_store_run;
    gang.prepare_context = report.station;
  }

  static struct screen screen;
  // A null report.screen means there is no screen, and the loop below then runs a single tray.
  report.screen = screen_open(&screen, request.verbose, report.log_fd >= 0 ? log.c_str() : nullptr) ? &screen : nullptr;
  // Only moving lines show where a run is.
  gang.progress = report.screen != nullptr && screen.redraws;
  // The three functions get the report as their context, which is how what the runs do reaches the
  // counts read below.
  const struct run_watch watch = {.ended = report_run, .heard = hear_run, .turn = report_turn, .context = &report};
  struct gangor_result result {};
  int sig = 0;
  // One turn for each tray: start the runs, wait until they have ended, sum up, then ask for the
  // next tray. The files, the store station and the screen stay open across turns.
  for (;;) {
    begin_report_tray(&report);
    if (report.log_fd >= 0) log_line(&report, session_line(&request).c_str());
    if (report.screen != nullptr) screen_begin_tray(&screen, &request);
    start_runs(&gang, &request, etchor);
    wait_for_runs(&gang, &watch);
    print_summary(&report);
    sig = report.screen != nullptr ? screen_end_tray(&screen, &gang.signals) : 0;
    // A signal noted while the runs were going takes the place of one met at the screen.
    if (gang.signal_number != 0) sig = gang.signal_number;
    // Made anew for each tray. Link faults, interrupted runs and unknown outcomes count together
    // as parts to run again: 1, 2 and 0 of them give 3.
    result = {.end = GANGOR_ALL_RAN,
              .rejected = report.count[OUTCOME_REJECTED],
              .untouched = report.count[OUTCOME_UNTOUCHED],
              .run_again = report.count[OUTCOME_LINK_FAULT] + report.count[OUTCOME_INTERRUPTED] +
                           report.count[OUTCOME_UNKNOWN],
              .record_failed = report.record_failed,
              .store_unreachable = report.store_unreachable};
    // Records that do not reach their file end the session: every later part would lack one.
    if (sig != 0 || report.screen == nullptr || result.record_failed) break;
    // May set `sig` as well, so a signal that comes while waiting for the next tray also leads to
    // the ending below.
    if (!screen_next_tray(&screen, &gang.signals, &sig)) break;
  }
  // The numbers the session's runs still hold are taken before gangor ends, by a signal too.
  end_store_station(report.station, &said);
  say(&report, &said);
  // Does not return, so everything to be said or given back is done above. Whoever started gangor
  // then sees that a signal ended it, not an exit status.
  if (sig != 0) end_by_signal(sig);
  return gangor_exit_status(result);
}
