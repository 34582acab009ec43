/*
 * Turns each ended run into a verdict, a record and one line for the operator, then sums up the
 * tray. begin_report_tray clears the tray's state and must come before its first report_run.
 * report_run, hear_run and report_turn fit the callbacks of run_watch, with the gang_report as
 * their context. What report_run counts by outcome is what print_summary reads, so the summary
 * follows the last run.
 */
#include "gangor/run_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gangor/run_verdict.h"
#include "gangor/unrecorded_run.h"
#include "platform/in_place_file.h"
#include "production/record_fields.h"

namespace {

// The result points into the caller's `value` or is `missing` itself, so it lasts only as long as
// they do. A null `missing` lets a caller tell an absent field from a present one.
const char *field(const char *record, const char *path, char *value, size_t size, const char *missing) {
  enum record_field_kind kind = record_field(record, path, value, size);
  if (kind == FIELD_STRING || kind == FIELD_NUMBER) return value;
  return missing;
}

std::string describe_device(const char *record) {
  char id[16], type[32], revision[16], text[96];
  if (record_field(record, "device.id", id, sizeof id) != FIELD_STRING) return "device not identified";
  const char *name = field(record, "device.type", type, sizeof type, nullptr);
  // The revision is read as decimal and shown in hex: "18" becomes 0x012. Text without a number
  // leaves `rev` at 0.
  unsigned rev = 0;
  sscanf(field(record, "device.revision", revision, sizeof revision, "0"), "%u", &rev);
  if (name != nullptr) snprintf(text, sizeof text, "%s revision 0x%3.3x", name, rev);
  else snprintf(text, sizeof text, "device 0x%s of unknown type", id + 2);
  return text;
}

// The device's checksum where it is known (read, or the one a verified part reads once
// programmed), else the file's; each said for what it is.
std::string describe_checksum(const char *record, enum run_outcome outcome) {
  char sum[16];
  // For any other outcome programmed_checksum is passed over even if the record has it, since the
  // part was not verified to hold it.
  if (outcome == OUTCOME_PROGRAMMED && field(record, "programmed_checksum", sum, sizeof sum, nullptr) != nullptr)
    return std::string("device checksum ") + sum;
  if (field(record, "device_checksum", sum, sizeof sum, nullptr) != nullptr) return std::string("device checksum ") + sum;
  if (field(record, "file.checksum", sum, sizeof sum, nullptr) != nullptr) return std::string("file checksum ") + sum;
  return "checksum -";
}

// The number, or the record's line when its words spell none; what became of it unless used.
std::string describe_serial(const char *record) {
  char number[24], line[16], state[32];
  std::string shown;
  if (field(record, "serial.number", number, sizeof number, nullptr) != nullptr) shown = number;
  else if (field(record, "serial.line", line, sizeof line, nullptr) != nullptr) shown = std::string("of line ") + line;
  else return "-";
  // A record without a state counts as used, so its number stands alone; number 1004 with a state
  // of "failed" would show as "1004 (failed)".
  const char *what = field(record, "serial.state", state, sizeof state, "used");
  return strcmp(what, "used") == 0 ? shown : shown + " (" + what + ")";
}

// A plain success drops `end`; every other result is the outcome's name, then `how` in brackets
// and `end` after a colon, each only if not empty.
std::string describe_result(const struct run_verdict &verdict) {
  if (verdict.outcome == OUTCOME_PROGRAMMED && verdict.how.empty()) return "programmed";
  std::string result = run_outcome_name(verdict.outcome);
  if (!verdict.how.empty()) result += " (" + verdict.how + ")";
  return verdict.end.empty() ? result : result + ": " + verdict.end;
}

// The run wrote through the same open file, which left the shared offset at the end of its output;
// pread gives its own offset and so starts at the beginning. A run that was never given an output
// file yields "".
std::string output_of(const struct port_run *run) {
  std::string output;
  char block[65536];
  ssize_t got;
  for (off_t at = 0; run->output_fd >= 0 && (got = pread(run->output_fd, block, sizeof block, at)) > 0; at += got)
    output.append(block, static_cast<size_t>(got));
  return output;
}

// Every line gets the prefix and a line end, even a last one that had none: "a\nb" on port 1 gives
// "LPT1: a\nLPT1: b\n". Empty text gives nothing.
std::string after_port(int lpt, const std::string &text) {
  std::string shown;
  const std::string prefix = "LPT" + std::to_string(lpt) + ": ";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    shown += prefix + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return shown;
}

// The first failure turns the log off for good, so it is reported once; begin_report_tray does not
// clear `log_failed`.
void write_log(struct gang_report *report, const std::string &text) {
  if (report->log_fd < 0 || report->log_failed) return;
  int error = write_in_place(report->log_fd, text.data(), text.size());
  if (error == 0) return;
  report->log_failed = true;
  std::string said = std::string("Error - the session log ") + report->log_path + " could not be written: " +
                     strerror(error) + "\n";
  if (report->screen != nullptr) {
    report->screen->after += said;
    return;
  }
  fflush(stdout);
  fputs(said.c_str(), stderr);
}

// For a run that wrote no record of its own: gangor's, in its place.
void record_in_place_of(struct gang_report *report, const struct port_run *run, const std::string &line,
                        std::string *said) {
  if (report->record_fd < 0) return;
  std::string whole = line + "\n";
  // An empty line means that no record could be made; it is reported as ENAMETOOLONG without
  // touching the file.
  int error = line.empty() ? ENAMETOOLONG : append_whole(report->record_fd, whole.data(), whole.size());
  if (error == 0) return;
  // The message carries the record itself, so its content still reaches the operator when the file
  // does not take it.
  report->record_failed = true;
  *said += "Error - LPT" + std::to_string(run->lpt) + "'s record could not be written to " + report->request->record +
           ": " + strerror(error) + "\n" + line + "\n";
}

// Each run's lines once every run before it has had its own out.
void show_in_port_order(struct gang_report *report, int index, const std::string &err, const std::string &out) {
  // If the third run ends first, its text is held; the first run's end lets out only its own, and
  // the second's then lets out both remaining ones.
  report->ended[index] = true;
  report->held_err[index] = err;
  report->held_out[index] = out;
  for (; report->shown < report->gang->count && report->ended[report->shown]; report->shown++) {
    // Flushing each stream before the other is written keeps the order right when both go to one
    // terminal.
    fflush(stdout);
    fputs(report->held_err[report->shown].c_str(), stderr);
    fflush(stderr);
    fputs(report->held_out[report->shown].c_str(), stdout);
    fflush(stdout);
  }
}

// Into the store, with what became of its number.
void store_the_run(struct gang_report *report, const struct port_run *run, const std::string &record,
                   std::string *said) {
  // Zeroed because finish_store_run may leave it untouched, as the build without the store does.
  struct store_run_end end {};
  finish_store_run(report->station, run, record, said, &end);
  // Failures add up over the tray: a later run that is stored well must not clear an earlier
  // one's.
  report->record_failed = report->record_failed || end.not_stored || end.number_fault;
  report->store_unreachable = report->store_unreachable || end.unreachable;
}

}  // namespace

// Stale `ended` flags would make show_in_port_order let runs out before their turn, and stale
// counts would put the last tray's ports in this summary.
void begin_report_tray(struct gang_report *report) {
  for (auto &ports : report->ports)
    for (int &lpt : ports) lpt = 0;
  for (int &count : report->count) count = 0;
  for (int k = 0; k < GANGOR_MAX_PORTS; k++) {
    report->ended[k] = false;
    report->held_err[k].clear();
    report->held_out[k].clear();
  }
  report->shown = 0;
  report->record_failed = false;
  report->store_unreachable = false;
}

void report_run(struct port_run *run, void *context) {
  auto *report = static_cast<struct gang_report *>(context);
  struct run_verdict verdict = judge_run(run, report->etchor, report->gang->signal_number);
  std::string output = output_of(run);
  std::string said = after_port(run->lpt, output);
  std::string errors;
  std::string record = verdict.record;
  // A run without a record gets one made here, which takes the verdict by pointer, so the outcome
  // is used only after this step. A run that reported a failed write is not appended again, only
  // told of. Otherwise the record is appended if the file turns out not to have it.
  if (record.empty()) {
    record = record_of_unrecorded_run(run, report->request, run_serial_path(run, report->request), &verdict,
                                      report->gang->signal_number, output);
    record_in_place_of(report, run, record, &errors);
  } else if (verdict.record_file_errno != 0) {
    report->record_failed = true;
    errors += "Error - LPT" + std::to_string(run->lpt) + "'s record could not be written to " +
              report->request->record + ": " + strerror(verdict.record_file_errno) + "\n";
  } else if (!record_file_has_line(run, report->record_fd, record)) {
    record_in_place_of(report, run, record, &errors);
  }
  // After the record is settled, so the store is also given the one made here, and before the log
  // and screen, so its errors appear in both.
  if (report->station != nullptr) store_the_run(report, run, record, &errors);
  const std::string port = "LPT" + std::to_string(run->lpt) + ": ";
  std::string line = describe_device(record.c_str()) + ", " + describe_checksum(record.c_str(), verdict.outcome) +
                     ", serial " + describe_serial(record.c_str()) + ": " + describe_result(verdict);
  // The log takes runs in the order they end, unlike the terminal, which takes them in port order.
  write_log(report, said + errors + port + line + "\n");
  // The index comes from the pointer, so `run` must be an element of the gang's own array.
  int index = static_cast<int>(run - report->gang->runs);
  if (report->screen != nullptr) screen_port_ended(report->screen, index, verdict.outcome, line, said, errors);
  else show_in_port_order(report, index, said + errors, port + line + "\n");
  // The count is also the next free place: ports 1 and then 3 with one outcome fill places 0 and 1
  // and leave it at 2.
  report->ports[verdict.outcome][report->count[verdict.outcome]++] = run->lpt;
  // Last, because the output, the record and the serial path above all depend on these
  // descriptors.
  close_run(run);
}

void hear_run(struct port_run *run, const char *line, void *context) {
  auto *report = static_cast<struct gang_report *>(context);
  if (report->screen != nullptr) screen_heard(report->screen, static_cast<int>(run - report->gang->runs), line);
}

// Without a screen there is nothing to redraw or write, so the wait has no time limit.
int report_turn(void *context, int *write_fd) {
  auto *report = static_cast<struct gang_report *>(context);
  *write_fd = -1;
  return report->screen != nullptr ? screen_turn(report->screen, write_fd) : -1;
}

void print_summary(struct gang_report *report) {
  int ports = 0;
  for (int count : report->count) ports += count;
  std::string summary = std::to_string(ports) + (ports == 1 ? " port: " : " ports: ") +
                        std::to_string(report->count[OUTCOME_PROGRAMMED]) + " programmed";
  // Walks the outcomes by number, so they must stay consecutive, with OUTCOME_PROGRAMMED first and
  // OUTCOME_UNKNOWN last. The programmed count is given even when 0 and without its ports; other
  // outcomes appear only if they occurred, as in " (LPT2, LPT3)".
  for (int outcome = OUTCOME_PROGRAMMED + 1; outcome <= OUTCOME_UNKNOWN; outcome++) {
    if (report->count[outcome] == 0) continue;
    summary += ", " + std::to_string(report->count[outcome]) + " " +
               run_outcome_name(static_cast<enum run_outcome>(outcome));
    for (int k = 0; k < report->count[outcome]; k++)
      summary += (k == 0 ? " (LPT" : ", LPT") + std::to_string(report->ports[outcome][k]);
    summary += ")";
  }
  if (report->log_fd >= 0) summary += std::string("; output in ") + report->log_path;
  summary += "\n";
  // With a screen, the summary goes from here to the log alone.
  if (report->screen == nullptr) {
    fputs(summary.c_str(), stdout);
    fflush(stdout);
  }
  write_log(report, summary);
}

void log_line(struct gang_report *report, const char *line) { write_log(report, std::string(line) + "\n"); }
