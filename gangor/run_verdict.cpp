/*
 * Decides how a run ended from three sources, taken in order: whether it was started, the record
 * line left on its descriptor, and its wait status. judge_run picks the path and read_copy fetches
 * the line; a line found goes to judge_recorded, an empty one to judge_unrecorded. Both write into
 * the one verdict that judge_run returns.
 */
#include "gangor/run_verdict.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/signal_names.h"
#include "production/record_fields.h"
#include "production/run_record.h"

namespace {

std::string signal_name(int sig) {
  char name[32];
  struct safe_text t = {.room = name, .size = sizeof name, .used = 0};
  add_signal_name(&t, sig);
  return name;
}

// A crash says nothing of where the run was; any other signal stopped a run that can be
// finished.
enum run_outcome outcome_of_signal(int sig) {
  switch (sig) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGSYS: case SIGTRAP:
      return OUTCOME_UNKNOWN;
    default:
      return OUTCOME_INTERRUPTED;
  }
}

// The line and, after it, a note that the record file did not take it.
void read_copy(int fd, struct run_verdict *verdict) {
  // The buffer is static, so calls must not overlap. pread from offset 0 finds the line wherever
  // writing left the file position; a failed read, or a descriptor of -1, becomes empty text and
  // so counts as no record.
  static char copy[RECORD_LINE_SIZE + 64];
  ssize_t got = fd >= 0 ? pread(fd, copy, sizeof copy - 1, 0) : -1;
  size_t size = got > 0 ? static_cast<size_t>(got) : 0;
  copy[size] = '\0';
  // A line is whole, with its line end, or is not there.
  char *line_end = strchr(copy, '\n');
  if (line_end == nullptr) return;
  verdict->record.assign(copy, static_cast<size_t>(line_end - copy));
  char value[16];
  if (record_field(line_end + 1, "record_file_errno", value, sizeof value) == FIELD_NUMBER)
    verdict->record_file_errno = atoi(value);
}

// The record's own outcome wins when run_outcome_named knows it. Otherwise the outcome is derived
// from the record's status, its message and whether it names a device; the exit status from the
// wait only goes into `how`.
void judge_recorded(const struct port_run *run, struct run_verdict *verdict) {
  const char *line = verdict->record.c_str();
  char value[800];
  if (record_field(line, "message", value, sizeof value) == FIELD_STRING) verdict->end = value;
  const std::string message = verdict->end;
  if (WIFEXITED(run->wait_status) && WEXITSTATUS(run->wait_status) != 0)
    verdict->how = "status " + std::to_string(WEXITSTATUS(run->wait_status));
  if (record_field(line, "outcome", value, sizeof value) == FIELD_STRING &&
      run_outcome_named(value, &verdict->outcome))
    return;
  char id[16];
  bool identified = record_field(line, "device.id", id, sizeof id) == FIELD_STRING;
  // A record without a numeric status is judged as status 255.
  int status = record_field(line, "status", value, sizeof value) == FIELD_NUMBER ? atoi(value) : 255;
  verdict->outcome = outcome_from_status("etchor", status, identified, message.c_str());
}

void judge_unrecorded(const struct port_run *run, struct run_verdict *verdict) {
  if (WIFSIGNALED(run->wait_status)) {
    int sig = WTERMSIG(run->wait_status);
    verdict->outcome = outcome_of_signal(sig);
    verdict->end = "ended by " + signal_name(sig) + " without a record of its own";
    return;
  }
  // WEXITSTATUS means something only because the signal case has returned above. Status 2 gives
  // OUTCOME_UNKNOWN here; status 1 is left to outcome_from_status, with no device and no message
  // to go by.
  int status = WEXITSTATUS(run->wait_status);
  // Whether a pulse was given the run did not say.
  bool reached_the_part = status == 2 || status == 3 || status == 5 || status == 6;
  verdict->outcome = reached_the_part ? OUTCOME_UNKNOWN : outcome_from_status("etchor", status, false, "");
  verdict->how = "status " + std::to_string(status);
  verdict->end = "ended without a record of its own";
}

}  // namespace

struct run_verdict judge_run(const struct port_run *run, const char *etchor, int stopped_by) {
  struct run_verdict verdict = {.record = "", .record_file_errno = 0, .outcome = OUTCOME_UNTOUCHED, .how = "", .end = ""};
  if (!run->started) {
    // The reasons are tried in this order, so `stopped_by` is named only for a run neither held
    // back nor failed at its start. The outcome keeps its initial OUTCOME_UNTOUCHED.
    verdict.end = run->held_back != nullptr   ? std::string("not started: ") + run->held_back
                  : run->start_error != 0
                      ? std::string("not started: cannot start ") + etchor + ": " + strerror(run->start_error)
                      : "not started: gangor was stopped by " + signal_name(stopped_by);
    return verdict;
  }
  read_copy(run->record_fd, &verdict);
  if (!verdict.record.empty()) judge_recorded(run, &verdict);
  else judge_unrecorded(run, &verdict);
  return verdict;
}
