// Numbers into the store: a serial-number file's unused records, or a series made here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hex/hex_record.h"
#include "platform/in_place_file.h"
#include "production/serial_file_reader.h"
#include "production/store_internal.h"

namespace {

// Rows an INSERT carries: few statements for a long file, well within both databases' limits
// on parameters.
const size_t ROWS_A_STATEMENT = 500;

struct new_number {
  uint16_t address;
  std::vector<uint16_t> words;
  std::string source;
};

class number_inserter {
 public:
  number_inserter(db_connection &db, struct store_load_counts *counts) : db_(db), counts_(counts) {}

  db_reply add(const struct new_number &number) {
    params_.push_back(std::to_string(number.address));
    params_.push_back(std::to_string(number.words.size()));
    params_.push_back(words_text(number.words));
    std::string value = words_value(number.words);
    params_.push_back(value.empty() ? std::nullopt : db_value(value));
    params_.push_back(number.source);
    return params_.size() / 5 >= ROWS_A_STATEMENT ? flush() : db_reply{};
  }

  // A number already there (the same words at the same address) is left as it is, whatever
  // its state: a file loaded twice gives no number twice.
  db_reply flush() {
    size_t rows = params_.size() / 5;
    if (rows == 0) return db_reply{};
    std::string sql = "INSERT INTO serial_numbers (address, word_count, words, value, source) VALUES ";
    for (size_t r = 0; r < rows; r++) sql += r == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
    db_reply reply = db_.run(sql + " ON CONFLICT (address, words) DO NOTHING", params_);
    if (reply.ok()) {
      counts_->loaded += reply.changed;
      counts_->present += static_cast<int64_t>(rows) - reply.changed;
    }
    params_.clear();
    return reply;
  }

 private:
  db_connection &db_;
  struct store_load_counts *counts_;
  std::vector<db_value> params_;
};

// Every unused record read again (the file locked since) and marked used, then synced.
int mark_loaded(int fd, const char *path) {
  struct serial_file_reader reader;
  serial_reader_begin(&reader, fd, path);
  char why[512];
  for (;;) {
    struct serial_record record;
    enum serial_read got = next_serial_record(&reader, &record, why, sizeof why);
    if (got == SERIAL_RECORDS_ENDED) break;
    if (got == SERIAL_FILE_BAD) return EIO;
    if (record.mark != SERIAL_UNUSED_MARK) continue;
    ssize_t put;
    do put = pwrite(fd, &SERIAL_USED_MARK, 1, record.offset);
    while (put < 0 && errno == EINTR);
    if (put != 1) return put < 0 ? errno : EIO;
  }
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

struct store_result store_load_file(struct store &store, const char *path, struct store_load_counts *counts) {
  char why[512];
  int fd = open_in_place(path, IN_PLACE_UPDATE, why, sizeof why);
  if (fd < 0) return {STORE_FILE_REFUSED, strncmp(why, path, strlen(path)) == 0 ? why : std::string(path) + ": " + why};
  // The whole file, for as long as it is read and marked: a run holding one of its records
  // (a lock on its mark) keeps the file from being loaded, and no run takes a record meanwhile.
  int locked = whole_file_lock(fd, F_WRLCK);
  if (locked != 0) {
    close(fd);
    return {STORE_FILE_REFUSED, std::string(path) + ": " +
                                    (locked == EAGAIN ? "a run is using it: load it once no run takes numbers from it"
                                                      : strerror(locked))};
  }
  std::string bad;
  struct store_result loaded = store_transaction(store, [&](db_connection &db) {
    *counts = {};
    number_inserter inserter(db, counts);
    struct serial_file_reader reader;
    serial_reader_begin(&reader, fd, path);
    for (;;) {
      struct serial_record record;
      enum serial_read got = next_serial_record(&reader, &record, why, sizeof why);
      if (got == SERIAL_RECORDS_ENDED) break;
      if (got == SERIAL_FILE_BAD) {
        bad = why;
        return db_failure(db_fault::refused, bad);
      }
      if (record.mark == SERIAL_USED_MARK) {
        counts->used_in_file++;
        continue;
      }
      if (record.mark != SERIAL_UNUSED_MARK) {
        counts->taken_in_file++;
        continue;
      }
      db_reply added = inserter.add({.address = static_cast<uint16_t>(record.address),
                                     .words = std::vector<uint16_t>(record.words, record.words + record.word_count),
                                     .source = std::string(path) + ":" + std::to_string(record.line)});
      if (!added.ok()) return added;
    }
    return inserter.flush();
  });
  if (!bad.empty()) loaded = {STORE_FILE_REFUSED, bad};
  if (loaded.ok()) {
    int marked = mark_loaded(fd, path);
    if (marked != 0)
      loaded = {STORE_FAILED, std::string(path) + ": the numbers are in the store, but the file could not be marked (" +
                                  strerror(marked) + "): give it to no etchor run"};
  }
  close(fd);
  return loaded;
}

struct store_result store_generate(struct store &store, const struct number_series &series,
                                   struct store_load_counts *counts) {
  return store_transaction(store, [&](db_connection &db) {
    *counts = {};
    number_inserter inserter(db, counts);
    std::vector<uint16_t> words(static_cast<size_t>(series.words));
    for (uint64_t k = 0; k < series.count; k++) {
      series_number_words(&series, k, words.data());
      db_reply added = inserter.add({.address = series.address, .words = words, .source = "generated"});
      if (!added.ok()) return added;
    }
    return inserter.flush();
  });
}

std::string store_num_line(const struct store_words &words) {
  struct hex_record record {};
  serial_words_record(words.address, words.words.data(), static_cast<int>(words.words.size()), &record);
  char line[HEX_LINE_BUFFER];
  return std::string(line, format_hex_record(&record, line));
}
