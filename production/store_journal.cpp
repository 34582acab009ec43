/*
 * Keeps a run's finish as one journal line when the database cannot take it, and replays such
 * lines into the database later. store_finish_or_keep tries store_finish_run first and falls back
 * to an append; store_write_kept parses the lines back, hands them to the same store_finish_run
 * and truncates the file if no try failed. entry_of and finish_of must agree on the order of the
 * fields. Append and replay take the same lock, so a finish cannot be appended between the
 * replay's reading and its truncation and be lost with it.
 */
#include "production/store_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/in_place_file.h"
#include "production/store_internal.h"

namespace {

const char *const ENTRY = "finish";

// The journal whole, waited for: two processes of one station never interleave.
int lock_journal(int fd) {
  // Zeroed, so l_start and l_len are 0: from the first byte to the end, however far the file
  // grows. An OFD lock also needs l_pid to be 0.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int locked;
  do locked = fcntl(fd, F_OFD_SETLKW, &whole);
  while (locked != 0 && errno == EINTR);
  return locked == 0 ? 0 : errno;
}

// "finish VERDICT SESSION STATION PORT RUN ADDRESS WORDS RECORD", tab-separated: none of
// the fields holds a tab or a line end (a record line escapes them).
std::string entry_of(const struct store_finish &f) {
  std::string line = std::string(ENTRY) + "\t" + store_verdict_name(f.verdict) + "\t" + std::to_string(f.run.session) +
                     "\t" + f.run.station + "\t" + std::to_string(f.run.port) + "\t" + f.run.id + "\t";
  // Without a number both fields are "-", so the count of tabs stays the eight that finish_of
  // looks for. With one they read like "8192", "b601b600".
  line += f.has_number ? std::to_string(f.words.address) + "\t" + words_text(f.words.words) : "-\t-";
  return line + "\t" + f.record_line + "\n";
}

bool finish_of(const std::string &line, struct store_finish *f) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Eight tabs end eight fields; what follows the eighth is the record, taken whole. A line with
  // fewer tabs is refused.
  for (int k = 0; k < 8; k++) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) return false;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  f->record_line = line.substr(start);
  if (fields[0] != ENTRY || !store_verdict_named(fields[1], &f->verdict)) return false;
  char *end = nullptr;
  f->run.session = strtoll(fields[2].c_str(), &end, 10);
  f->run.station = fields[3];
  f->run.port = atoi(fields[4].c_str());
  f->run.id = fields[5];
  f->has_number = fields[6] != "-";
  if (f->has_number) {
    f->words.address = static_cast<uint16_t>(atoi(fields[6].c_str()));
    if (!words_from_text(fields[7], &f->words.words) || f->words.words.empty()) return false;
  }
  return !f->run.id.empty() && f->record_line.size() >= 2 && f->record_line.front() == '{' &&
         f->record_line.back() == '}';
}

std::string read_all(int fd) {
  std::string text;
  char block[65536];
  off_t at = 0;
  for (;;) {
    ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(block, static_cast<size_t>(got));
    at += got;
  }
}

}  // namespace

struct store_result store_keep_finish(const std::string &journal, const struct store_finish &finish) {
  char why[512];
  int fd = open_in_place(journal.c_str(), IN_PLACE_APPEND, why, sizeof why);
  if (fd < 0) return {STORE_FAILED, journal + ": " + why};
  int error = lock_journal(fd);
  // append_whole ends a line a crash cut short before this one.
  std::string entry = entry_of(finish);
  if (error == 0) error = append_whole(fd, entry.data(), entry.size());
  // Closing lets the lock go, as it belongs to this open file; the fault is already held in
  // `error`.
  close(fd);
  if (error != 0) return {STORE_FAILED, journal + ": " + strerror(error)};
  return {};
}

struct store_result store_finish_or_keep(struct store &store, const std::string &journal,
                                         const struct store_finish &finish, enum store_fate *fate, bool *kept) {
  *kept = false;
  struct store_result stored = store_finish_run(store, finish, fate);
  // In these three cases the same finish may go in later, so it is worth keeping. Success and
  // other faults go back to the caller as they are.
  if (stored.status != STORE_UNREACHABLE && stored.status != STORE_BUSY && stored.status != STORE_DISK_FULL)
    return stored;
  struct store_result saved = store_keep_finish(journal, finish);
  if (!saved.ok()) {
    saved.message = stored.message + "; and not kept: " + saved.message;
    return saved;
  }
  *kept = true;
  return {};
}

struct store_result store_write_kept(struct store &store, const std::string &journal,
                                     std::vector<struct store_kept_finish> *finishes) {
  finishes->clear();
  char why[512];
  int fd = open_in_place(journal.c_str(), IN_PLACE_UPDATE, why, sizeof why);
  if (fd < 0) return errno == ENOENT ? store_result{} : store_result{STORE_FAILED, journal + ": " + why};
  int error = lock_journal(fd);
  if (error != 0) {
    close(fd);
    return {STORE_FAILED, journal + ": " + strerror(error)};
  }
  std::istringstream lines(read_all(fd));
  std::string line;
  bool all_in = true;
  struct store_result last;
  while (std::getline(lines, line)) {
    struct store_finish finish;
    // A line a crash cut short was never a finish the caller was told is kept.
    if (!finish_of(line, &finish)) continue;
    struct store_kept_finish tried;
    tried.run = finish.run.id;
    tried.result = store_finish_run(store, finish, &tried.fate);
    finishes->push_back(tried);
    if (tried.result.ok()) continue;
    all_in = false;
    if (last.ok()) last = tried.result;
    if (tried.result.status == STORE_UNREACHABLE || tried.result.status == STORE_BUSY ||
        tried.result.status == STORE_DISK_FULL) {
      last = tried.result;
      break;
    }
  }
  // Emptied after the commits, still under the lock: a crash in between leaves lines that the next
  // replay finds stored before.
  if (all_in && (ftruncate(fd, 0) != 0 || fsync(fd) != 0))
    last = {STORE_FAILED, journal + ": written into the store, but not emptied: " + strerror(errno)};
  close(fd);
  return last;
}
