#include "gangor/store_runs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gangor/station_files.h"
#include "gangor/store_verdict.h"
#include "gangor/unrecorded_run.h"
#include "platform/in_place_file.h"
#include "production/json_text.h"
#include "production/record_fields.h"
#include "production/run_record.h"
#include "production/serial_file_reader.h"
#include "production/store_journal.h"
#include "production/trace_text.h"

namespace {

// The status a held-back run's record gives: etchor's when its file has no number left, else
// a shell's for a program that never started.
const int NO_NUMBER_LEFT_STATUS = 25;
const int NOT_STARTED_STATUS = 127;

// A port's run of the tray going on (a gangor may run tray after tray in one session).
struct store_port {
  int sequence = 0;  // of the port's runs in the session
  bool prepared = false;
  struct store_run run;
  std::string held_back;
  bool unreachable = false;
  bool run_file = false;  // its record file is in the station's files (run->record_fd)
};

}  // namespace

struct store_station {
  std::string url;
  store_handle store;
  struct store_session session;
  struct station_files files;
  bool spend_failed = false;
  bool laid_out = false;             // only numbers of the job's layout
  struct store_layout layout {};
  bool kept_any = false;
  struct store_port ports[GANGOR_MAX_PORTS + 1];  // by LPT number
};

namespace {

std::string number_text(const struct store_words &words) {
  uint64_t value = 0;
  if (serial_words_value(words.words.data(), static_cast<int>(words.words.size()), &value))
    return "serial number " + std::to_string(value);
  char at[16];
  snprintf(at, sizeof at, "0x%4.4x", static_cast<unsigned>(words.address));
  return std::string("the serial number at ") + at;
}

// The record's own words for what became of the part and its number, for a line about it.
std::string told(const std::string &record, const struct store_finish &finish) {
  char outcome[32];
  std::string text = record_field(record.c_str(), "outcome", outcome, sizeof outcome) == FIELD_STRING ? outcome : "?";
  if (finish.has_number) text += ", " + number_text(finish.words) + " " + store_verdict_name(finish.verdict);
  return text;
}

// The record of a run whose gangor was killed and which wrote none either (killed too, or
// crashed): what its file's name and age tell.
std::string record_of_lost_run(int lpt, time_t made) {
  static char line[RECORD_LINE_SIZE];
  struct json_text json;
  json_begin(&json, line, sizeof line);
  put_record_start(&json, static_cast<int64_t>(made) * 1000, lpt, nullptr);
  for (const char *key : {"device", "file", "programmed_checksum", "device_checksum", "serial", "status"}) {
    json_key(&json, key);
    json_null(&json);
  }
  json_key(&json, "outcome");
  json_string(&json, run_outcome_name(OUTCOME_UNKNOWN));
  json_key(&json, "message");
  json_string(&json, "the run and its gangor ended without a record of the run's own; recorded by a later gangor");
  json_key(&json, "duration_ms");
  json_null(&json);
  json_close(&json, '}');
  return std::string(line, json.used);
}

// "SESSION.PORT.SEQUENCE" back into its run; false for a name no run of ours has.
bool run_of_id(const std::string &id, const std::string &station, struct store_run *run) {
  long long session = 0;
  int port = 0, sequence = 0;
  char end = 0;
  if (sscanf(id.c_str(), "%lld.%d.%d%c", &session, &port, &sequence, &end) != 3 || session <= 0 || port < 1 ||
      port > GANGOR_MAX_PORTS)
    return false;
  *run = {.session = session, .station = station, .port = port, .id = id};
  return true;
}

void line_to(std::string *said, const std::string &line) { *said += line + "\n"; }

// Settles one run: the store's finish, or the journal's. True once either has it.
bool settle(struct store_station *s, const struct store_finish &finish, const std::string &who, std::string *said,
            struct store_run_end *end) {
  enum store_fate fate = FATE_NO_NUMBER;
  bool kept = false;
  struct store_result done = store_finish_or_keep(*s->store, s->files.journal, finish, &fate, &kept);
  if (!done.ok()) {
    end->not_stored = true;
    line_to(said, "Error - " + who + "'s record did not reach the store: " + done.message + "; it stays in " +
                      run_file_path(s->files, finish.run.id) + ", which the next gangor on this store stores");
    return false;
  }
  if (kept) {
    s->kept_any = true;
    line_to(said, who + ": the store did not answer: the record and what became of its number are kept in " +
                      s->files.journal + " and go into the store when it answers");
    return true;
  }
  const std::string number = finish.has_number ? number_text(finish.words) : "";
  switch (fate) {
    case FATE_USED_BEFORE:
      line_to(said, "Error - " + who + ": " + number + " is used by another part already: two parts hold it; the record "
                                                       "is stored, the number left as it was; set this part aside");
      end->number_fault = true;
      break;
    case FATE_SPENT_BEFORE:
      line_to(said, "Error - " + who + ": " + number + " was spent on a failed part before: the record is stored, the "
                                                       "number left as it was; set this part aside");
      end->number_fault = true;
      break;
    case FATE_ELSEWHERE:
      line_to(said, "Error - " + who + ": " + number + " is held by another station's run still going: the record is "
                                                       "stored, the number left to that run");
      end->number_fault = true;
      break;
    case FATE_NOT_IN_STORE:
      line_to(said, "Error - " + who + ": " + number + " is not in the store: the record is stored without it");
      end->number_fault = true;
      break;
    case FATE_NO_NUMBER:
    case FATE_APPLIED:
    case FATE_STORED_BEFORE: break;
  }
  return true;
}

void recover_left_runs(struct store_station *s, std::string *said) {
  for (const struct left_run_file &left : left_run_files(s->files)) {
    struct store_run run;
    if (!run_of_id(left.run_id, s->session.station, &run)) continue;
    size_t line_end = left.content.find('\n');
    std::string record = line_end == std::string::npos ? record_of_lost_run(run.port, left.made)
                                                       : left.content.substr(0, line_end);
    struct store_finish finish = store_finish_of(record, run, s->spend_failed, nullptr);
    std::string who = "LPT" + std::to_string(run.port) + "'s run " + run.id + " of an earlier gangor";
    struct store_run_end end {};
    if (!settle(s, finish, who, said, &end)) continue;
    remove_run_file(s->files, run.id);
    line_to(said, who + ", which ended after it: its record stored (" + told(record, finish) + ")");
  }
}

void write_kept(struct store_station *s, std::string *said, bool *unreachable) {
  std::vector<struct store_kept_finish> finishes;
  struct store_result done = store_write_kept(*s->store, s->files.journal, &finishes);
  int written = 0;
  for (const struct store_kept_finish &f : finishes) written += f.result.ok();
  if (written > 0)
    line_to(said, std::to_string(written) + (written == 1 ? " run's record" : " runs' records") +
                      " this station kept while the store was out of reach now in the store");
  if (done.ok()) return;
  *unreachable = done.status == STORE_UNREACHABLE;
  line_to(said, "Error - the records " + s->files.journal + " keeps could not all go into the store: " + done.message +
                    "; they stay there for the next start");
}

// A fresh serial-number file: its one unused record and those any part may hold already.
int serial_file_of(int lpt, const std::string &text) {
  int fd = memfd_create(("gangor-lpt" + std::to_string(lpt) + "-serial").c_str(), MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (write_in_place(fd, text.data(), text.size()) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string marked(char mark, const struct store_words &words) {
  std::string line = store_num_line(words);
  line[0] = mark;
  return line;
}

bool hold_back(struct store_station *s, struct port_run *run, const std::string &why, int status, bool unreachable) {
  struct store_port &p = s->ports[run->lpt];
  p.held_back = why;
  p.unreachable = unreachable;
  run->held_back = p.held_back.c_str();
  run->held_back_status = status;
  return false;
}

bool held_back_by(struct store_station *s, struct port_run *run, const struct store_result &failed) {
  return hold_back(s, run, failed.message + ": no part is started without its serial number", NOT_STARTED_STATUS,
                   failed.status == STORE_UNREACHABLE);
}

// The words of line `line` of the run's serial-number file.
bool words_at_line(int fd, int line, struct store_words *words) {
  struct serial_file_reader reader;
  serial_reader_begin(&reader, fd, "the run's serial-number file");
  struct serial_record record;
  char why[256];
  while (next_serial_record(&reader, &record, why, sizeof why) == SERIAL_RECORD_READ) {
    if (record.line != line) continue;
    words->address = static_cast<uint16_t>(record.address);
    words->words.assign(record.words, record.words + record.word_count);
    return true;
  }
  return false;
}

// The run file holds `record` as its first line: a run that wrote none (or only part of one)
// gets gangor's in its place.
void keep_line(int fd, const std::string &record) {
  std::string whole = record + "\n";
  std::string held(whole.size(), '\0');
  if (pread(fd, held.data(), held.size(), 0) == static_cast<ssize_t>(held.size()) && held == whole) return;
  if (ftruncate(fd, 0) != 0) return;
  for (size_t at = 0; at < whole.size();) {
    ssize_t put = pwrite(fd, whole.data() + at, whole.size() - at, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    at += static_cast<size_t>(put);
  }
}

}  // namespace

enum station_start begin_store_station(const struct gangor_request *request, struct store_station **station,
                                       std::string *said) {
  auto *s = new struct store_station;
  *station = s;
  s->url = request->store;
  s->spend_failed = request->spend_failed;
  s->laid_out = request->serial_words > 0;
  s->layout = {.address = static_cast<uint16_t>(request->serial_address), .word_count = request->serial_words};
  struct store_result opened = store_open(s->url, STORE_USE, "gangor", &s->store);
  if (!opened.ok()) {
    bool away = opened.status == STORE_UNREACHABLE;
    line_to(said, std::string("Error - ") + (away ? "the store is out of reach: " : "cannot use the store: ") +
                      opened.message + "; nothing was started");
    return away ? STATION_UNREACHABLE : STATION_REFUSED;
  }
  std::string why;
  if (!open_station_files(s->url, &s->files, &why)) {
    line_to(said, "Error - cannot keep this station's files for the store: " + why + "; nothing was started");
    return STATION_REFUSED;
  }
  char host[STATION_ROOM];
  station_name(host, sizeof host);
  struct store_result begun = store_begin_session(*s->store, host, &s->session);
  if (!begun.ok()) {
    bool away = begun.status == STORE_UNREACHABLE;
    line_to(said, std::string("Error - ") + (away ? "the store is out of reach: " : "the store refused the station: ") +
                      begun.message + "; nothing was started");
    return away ? STATION_UNREACHABLE : STATION_REFUSED;
  }
  if (s->session.taken_back > 0)
    line_to(said, std::to_string(s->session.taken_back) +
                      " serial numbers that stations gone had reserved are taken: each only for the part that holds "
                      "its words");
  bool unreachable = false;
  write_kept(s, said, &unreachable);
  if (unreachable) {
    line_to(said, "Error - the store went out of reach; nothing was started");
    return STATION_UNREACHABLE;
  }
  recover_left_runs(s, said);
  return STATION_READY;
}

bool prepare_store_run(struct port_run *run, void *context) {
  auto *s = static_cast<struct store_station *>(context);
  struct store_port &p = s->ports[run->lpt];
  p = {.sequence = p.sequence + 1, .prepared = true, .run = {}, .held_back = "", .unreachable = false,
       .run_file = false};
  p.run = store_new_run(s->session, run->lpt, p.sequence);
  // Before the number: a gangor killed from here on leaves a file that names the run, so
  // that the number it may hold gets a record of its run.
  run->record_fd = make_run_file(s->files, p.run.id);
  if (run->record_fd < 0)
    return hold_back(s, run, std::string("cannot make the run's record file: ") + strerror(errno), NOT_STARTED_STATUS,
                     false);
  p.run_file = true;
  struct store_number fresh;
  struct store_result reserved = store_reserve(*s->store, p.run, s->laid_out ? &s->layout : nullptr, &fresh);
  if (!reserved.ok() && reserved.status != STORE_NONE_LEFT) return held_back_by(s, run, reserved);
  // Without a free number a part may still hold a taken one: its run can finish it.
  bool has_fresh = reserved.ok();
  struct store_layout layout = {.address = fresh.words.address, .word_count = static_cast<int>(fresh.words.words.size())};
  std::vector<struct store_number> taken, settled;
  struct store_result found = store_taken_numbers(*s->store, has_fresh ? &layout : s->laid_out ? &s->layout : nullptr, &taken);
  if (found.ok() && has_fresh) found = store_settled_over(*s->store, fresh.words, &settled);
  if (!found.ok()) return held_back_by(s, run, found);
  if (!has_fresh && taken.empty()) return hold_back(s, run, reserved.message, NO_NUMBER_LEFT_STATUS, false);
  std::string text = has_fresh ? marked(SERIAL_UNUSED_MARK, fresh.words) : "";
  for (const struct store_number &number : taken) text += marked(SERIAL_TAKEN_MARK, number.words);
  for (const struct store_number &number : settled) text += marked(SERIAL_USED_MARK, number.words);
  run->serial_fd = serial_file_of(run->lpt, text);
  if (run->serial_fd < 0)
    return hold_back(s, run, std::string("cannot make the run's serial-number file: ") + strerror(errno),
                     NOT_STARTED_STATUS, false);
  return true;
}

void finish_store_run(struct store_station *s, const struct port_run *run, const std::string &record,
                      std::string *said, struct store_run_end *end) {
  struct store_port &p = s->ports[run->lpt];
  // A port gangor was stopped before: its record is the store's too.
  if (!p.prepared) p = {.sequence = p.sequence + 1, .prepared = true, .run = {}, .held_back = "", .unreachable = false,
                        .run_file = false};
  if (p.run.id.empty()) p.run = store_new_run(s->session, run->lpt, p.sequence);
  end->unreachable = p.unreachable;
  int serial_fd = run->serial_fd;
  serial_line_words line_words = [serial_fd](int line, struct store_words *words) {
    return serial_fd >= 0 && words_at_line(serial_fd, line, words);
  };
  struct store_finish finish = store_finish_of(record, p.run, s->spend_failed, line_words);
  // The line the run file keeps until the store has it: gangor's own, for a run that wrote
  // none, and for one held back, which has no run file yet.
  int fd = p.run_file ? run->record_fd : make_run_file(s->files, p.run.id);
  if (fd >= 0) keep_line(fd, record);
  bool kept_before = s->kept_any;
  s->kept_any = false;
  bool settled = settle(s, finish, "LPT" + std::to_string(run->lpt), said, end);
  if (settled) remove_run_file(s->files, p.run.id);
  if (fd >= 0 && !p.run_file) close(fd);
  // The store answers again: what was kept while it did not goes in now.
  bool unreachable = false;
  if (kept_before && settled && !s->kept_any) write_kept(s, said, &unreachable);
  s->kept_any = s->kept_any || (kept_before && (!settled || unreachable));
  p.prepared = false;
}

void end_store_station(struct store_station *s, std::string *said) {
  if (s == nullptr) return;
  if (s->store != nullptr && s->session.id != 0) {
    bool unreachable = false;
    if (s->kept_any) write_kept(s, said, &unreachable);
    (void)store_end_session(*s->store);
  }
  close_station_files(&s->files);
  delete s;
}
