/*
 * Builds the JSON record line for a run that left none of its own. The caller passes what it knows
 * of the run: wait status, start times, verdict and captured output. The output is searched for
 * the serial number the run took, and the mark now at that line of the serial-number file gives
 * the number's state. The opening members are written by a function that store_runs.cpp also uses
 * for runs of an earlier gangor. Apart from that, a check tells whether a record file already
 * holds a given line in full.
 */
#include "gangor/unrecorded_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/help_request.h"
#include "port/port_interface.h"
#include "production/json_text.h"
#include "production/run_record.h"
#include "production/serial_numbers.h"
#include "production/trace_text.h"

namespace {

// The other members mean something only when `said` is true, and `number` only when `numbered` is
// too: a line may name its file and address without a number.
struct taken_serial {
  bool said;
  bool numbered;
  unsigned long long number;
  int line;
  unsigned address;
};

// etchor's own line once it has taken a record: "Serial number[ N] from FILE, line L: 0xAAAA to ...".
struct taken_serial serial_said(const std::string &output, const std::string &file) {
  struct taken_serial found = {.said = false, .numbered = false, .number = 0, .line = 0, .address = 0};
  if (file.empty()) return found;
  const std::string from = std::string(" from ") + file + ", line ";
  for (size_t at = output.find("Serial number"); at != std::string::npos; at = output.find("Serial number", at + 1)) {
    // Only a match at the start of a line counts, so the same words inside another message are
    // passed over.
    if (at != 0 && output[at - 1] != '\n') continue;
    const char *p = output.c_str() + at + strlen("Serial number");
    struct taken_serial each = {.said = false, .numbered = false, .number = 0, .line = 0, .address = 0};
    if (*p == ' ' && p[1] >= '0' && p[1] <= '9') {
      char *end = nullptr;
      each.number = strtoull(p + 1, &end, 10);
      each.numbered = true;
      p = end;
    }
    if (strncmp(p, from.c_str(), from.size()) != 0) continue;
    if (sscanf(p + from.size(), "%d: 0x%4x", &each.line, &each.address) != 2) continue;
    each.said = true;
    // A later matching line replaces an earlier one: the last record the run took is the one
    // reported.
    found = each;
  }
  return found;
}

// The first byte of line `line` (from 1) of the serial-number file: its record's mark.
int mark_of_line(const char *path, int line) {
  // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat below then lets only a regular
  // file be read.
  int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int mark = -1, at_line = 1;
  bool line_start = true;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char block[65536];
    ssize_t got;
    while (mark < 0 && (got = read(fd, block, sizeof block)) > 0)
      for (ssize_t k = 0; k < got && mark < 0; k++) {
        if (line_start && at_line == line) mark = static_cast<unsigned char>(block[k]);
        line_start = block[k] == '\n';
        at_line += line_start;
      }
  }
  close(fd);
  return mark;
}

// Whatever is neither unused nor used, the -1 of an unreadable file or absent line included,
// counts as taken, which store_verdict.cpp turns into a number kept for the part rather than
// freed.
const char *state_of_mark(int mark) {
  if (mark == SERIAL_UNUSED_MARK) return "left for the next part";
  if (mark == SERIAL_USED_MARK) return "used";
  return "taken";
}

void put_time(struct json_text *json, int64_t ms) {
  json_key(json, "time");
  json_utc_time(json, ms);
}

void put_serial(struct json_text *json, const std::string &serial_path, const std::string &output) {
  json_key(json, "serial");
  struct taken_serial taken = serial_said(output, serial_path);
  if (!taken.said) {
    json_null(json);
    return;
  }
  json_open(json, '{');
  json_key(json, "file");
  json_string(json, serial_path.c_str());
  json_key(json, "line");
  json_unsigned(json, static_cast<uint64_t>(taken.line));
  json_key(json, "address");
  json_word(json, static_cast<uint16_t>(taken.address));
  // Not said by the run: the file still has them at that line.
  json_key(json, "words");
  // With null here, store_finish_of falls back on `line` and asks its caller for the words.
  json_null(json);
  json_key(json, "number");
  if (taken.numbered) json_unsigned(json, taken.number);
  else json_null(json);
  json_key(json, "state");
  // The mark is read now, not when the run took the number, so the run must have ended for the
  // state to be final.
  json_string(json, state_of_mark(mark_of_line(serial_path.c_str(), taken.line)));
  json_close(json, '}');
}

// What the run was handed for its own record, and this station.
void put_trace(struct json_text *json, const struct gangor_request *request) {
  const struct {
    const char *key;
    const char *text;
  } texts[] = {{"product", request != nullptr ? request->product : nullptr},
               {"lot", request != nullptr ? request->lot : nullptr},
               {"operator", request != nullptr ? request->operator_name : nullptr}};
  for (const auto &t : texts) {
    json_key(json, t.key);
    if (t.text != nullptr) json_string(json, t.text);
    else json_null(json);
  }
  char station[STATION_ROOM];
  json_key(json, "station");
  if (station_name(station, sizeof station)) json_string(json, station);
  else json_null(json);
}

// A run never started gets its held-back status, 127 for a failed start, or 128 plus the signal
// gangor was stopped by; one killed by SIGTERM (15) gets 143.
int shell_status(const struct port_run *run, int stopped_by) {
  if (!run->started && run->held_back != nullptr) return run->held_back_status;
  if (!run->started) return run->start_error != 0 ? 127 : 128 + stopped_by;
  if (WIFSIGNALED(run->wait_status)) return 128 + WTERMSIG(run->wait_status);
  return WEXITSTATUS(run->wait_status);
}

// Whether `whole` (a line and its end) is one of the file's lines, read a block at a time
// from the end; an unreadable file is taken to have it.
bool file_has_whole_line(int fd, const std::string &whole) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const off_t block = 65536;
  std::string seen;  // the file from `start` on, as far as a match could reach
  for (off_t end = st.st_size; end > 0;) {
    off_t start = end > block ? end - block : 0;
    std::string chunk(static_cast<size_t>(end - start), '\0');
    if (pread(fd, chunk.data(), chunk.size(), start) != static_cast<ssize_t>(chunk.size())) return true;
    // The first bytes of the later block are carried over, as many as the line has, so a line
    // across two blocks is found, and one at the later block's first byte is found again with its
    // preceding byte in view.
    seen = chunk + seen.substr(0, whole.size());
    // A match at the block's first byte is judged with the byte before it, in the next block.
    for (size_t at = seen.find(whole); at != std::string::npos; at = seen.find(whole, at + 1)) {
      if (at > 0 && seen[at - 1] == '\n') return true;
      if (at == 0 && start == 0) return true;
    }
    end = start;
  }
  return false;
}

}  // namespace

// True means there is nothing to add. The file is read only for a started run that a signal ended;
// the newline joined to the line makes a record cut short count as absent.
bool record_file_has_line(const struct port_run *run, int record_fd, const std::string &line) {
  if (record_fd < 0 || !run->started || !WIFSIGNALED(run->wait_status)) return true;
  return file_has_whole_line(record_fd, line + "\n");
}

// Leaves the outer object open: the caller adds the remaining members and the closing brace.
// `request` may be null, and its members are then null in the record.
void put_record_start(struct json_text *json, int64_t started_ms, int lpt, const struct gangor_request *request) {
  json_open(json, '{');
  put_time(json, started_ms);
  json_key(json, "tool");
  json_string(json, "etchor");
  json_key(json, "subcommand");
  json_null(json);
  json_key(json, "version");
  json_string(json, TOOLS_VERSION);
  json_key(json, "build");
  json_string(json, linked_build.record);
  put_trace(json, request);
  json_key(json, "port");
  json_open(json, '{');
  json_key(json, "lpt");
  json_unsigned(json, static_cast<uint64_t>(lpt));
  json_key(json, "location");
  json_null(json);
  json_close(json, '}');
}

std::string record_of_unrecorded_run(const struct port_run *run, const struct gangor_request *request,
                                     const std::string &serial_path, const struct run_verdict *verdict,
                                     int stopped_by, const std::string &output) {
  // The buffer is shared by all calls, so the line is copied out before returning, and two threads
  // must not be in here at once.
  static char line[RECORD_LINE_SIZE];
  struct json_text json;
  json_begin(&json, line, sizeof line);
  put_record_start(&json, run->started_ms, run->lpt, request);
  json_key(&json, "device");
  json_null(&json);
  json_key(&json, "file");
  json_open(&json, '{');
  json_key(&json, "name");
  json_string(&json, request->file_name);
  json_key(&json, "checksum");
  json_null(&json);
  json_close(&json, '}');
  json_key(&json, "programmed_checksum");
  json_null(&json);
  json_key(&json, "device_checksum");
  json_null(&json);
  put_serial(&json, serial_path, output);
  json_key(&json, "status");
  json_unsigned(&json, static_cast<uint64_t>(shell_status(run, stopped_by)));
  json_key(&json, "outcome");
  json_string(&json, run_outcome_name(verdict->outcome));
  json_key(&json, "message");
  json_string(&json, (verdict->end + "; recorded by gangor").c_str());
  json_key(&json, "duration_ms");
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // `started_ns` has to come from the same monotonic clock; `started_ms`, used for the record's
  // time, does not serve here. A run never started, or a negative difference, gives 0.
  int64_t elapsed = (static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - run->started_ns) / 1000000;
  json_unsigned(&json, static_cast<uint64_t>(run->started && elapsed > 0 ? elapsed : 0));
  json_close(&json, '}');
  // A record that did not fit its buffer would be broken JSON, so the result is an empty string,
  // which the caller must expect.
  return json.cut ? std::string() : std::string(line, json.used);
}
