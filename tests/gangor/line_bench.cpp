/*
 * Sets up a number store beside the virtual programmer's bench and afterwards checks that store,
 * chip images and run records tell one story. A test builds the bench, fills the store with
 * generate(), runs tools under env(), then reads results through counts(), value() or
 * check_agreement(). The bench keeps only the store's URL: each helper opens its own handle, so
 * nothing is held open between calls while the tools use the same store. The queries behind
 * value() and check_agreement() go through rows_of(), which flattens a reply to text.
 */
#include "tests/gangor/line_bench.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "production/record_fields.h"
#include "production/store_internal.h"
#include "tests/support/hex_records.h"
#include "tests/support/store_bench.h"

namespace {

std::string number_said(const std::string &value, const std::string &words) {
  return value.empty() ? "the number of words " + words : "serial number " + value;
}

// Every row of a query, each column as text ("" for NULL).
std::vector<std::vector<std::string>> rows_of(store &s, const std::string &sql) {
  std::vector<std::vector<std::string>> rows;
  store_result done = store_transaction(s, [&](db_connection &db) {
    // Starts from empty on each call of the body, so a transaction that runs it again cannot leave
    // rows twice.
    rows.clear();
    db_reply reply = db.run(sql, {});
    for (const db_row &row : reply.rows) {
      std::vector<std::string> columns;
      for (const db_value &value : row) columns.push_back(value.value_or(""));
      rows.push_back(columns);
    }
    return reply;
  });
  // A failure becomes one row of one column holding the message, so value() and value_of_state()
  // show it in their text instead of looking like an empty result.
  if (!done.ok()) rows = {{"query failed: " + done.message}};
  return rows;
}

// Gives the words as a record spells them, for a plain text search: 0x0012 and 0xabcd become
// "words":["0x0012","0xabcd"]. Spacing, digit case and padding must therefore match the record
// exactly.
std::string words_json(const std::vector<uint16_t> &words) {
  std::string text = "\"words\":[";
  char word[16];
  for (size_t k = 0; k < words.size(); k++) {
    snprintf(word, sizeof word, "%s\"0x%4.4x\"", k == 0 ? "" : ",", words[k]);
    text += word;
  }
  return text + "]";
}

// What the store has the words as.
std::string value_of_state(store &s, const std::string &words) {
  std::vector<std::vector<std::string>> rows =
      rows_of(s, "SELECT state FROM serial_numbers WHERE words = '" + words + "'");
  return rows.empty() ? "not in the store" : "the store has it " + rows[0][0];
}

}  // namespace

std::string line_program(unsigned words) { return numbered_program(words); }

// With no URL given the store is a SQLite file inside the bench's own directory; the base class is
// built first, so dir is already set here.
line_bench::line_bench(const std::string &file, const std::string &store_url)
    : gang_bench(file), url(store_url.empty() ? "sqlite:" + dir + "/line.db" : store_url) {
  mkdir(state.c_str(), 0700);
}

// The simulator's settings are joined as one string, so each one put before PORTS carries its own
// comma.
std::vector<std::string> line_bench::env(const std::vector<std::string> &faults, bool strict) const {
  std::vector<std::string> vars = gang_bench::env((strict ? "strict,type=752," : "type=752,") + PORTS, faults);
  vars.push_back("XDG_STATE_HOME=" + state);
  // The password file of the test's server, if it has one.
  if (const char *passwords = getenv("PGPASSFILE")) vars.push_back(std::string("PGPASSFILE=") + passwords);
  return vars;
}

// Returns a value, so it can only EXPECT; a failed open is reported here and callers must still
// test the handle before using it.
store_handle line_bench::open() const {
  store_handle s;
  store_result opened = store_open(url, STORE_USE, "test", &s);
  EXPECT_EQ(opened.status, STORE_OK) << opened.message;
  return s;
}

void line_bench::generate(uint64_t first, uint64_t count) const {
  store_handle s = open();
  ASSERT_TRUE(s);
  number_series series = {.start = first, .count = count, .address = LINE_SERIAL_ADDRESS, .words = LINE_SERIAL_WORDS,
                          .raw = false};
  store_load_counts loaded;
  store_result made = store_generate(*s, series, &loaded);
  ASSERT_EQ(made.status, STORE_OK) << made.message;
}

store_counts line_bench::counts() const {
  store_counts counts;
  store_handle s = open();
  if (s) {
    EXPECT_EQ(store_count(*s, &counts).status, STORE_OK);
  }
  return counts;
}

std::string line_bench::value(const std::string &sql) const {
  store_handle s = open();
  if (!s) return "";
  std::vector<std::vector<std::string>> rows = rows_of(*s, sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

// A missing or unopenable lock file counts as free. Otherwise a non-blocking exclusive lock is
// tried, and closing the descriptor drops it again, so the answer holds only for the moment of the
// call.
bool chip_free(const std::string &chip) {
  int fd = open((chip + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Uses the same address and word count as generate(), so the result can be compared with what the
// store made for n.
store_words line_number(uint64_t n) { return number_words(LINE_SERIAL_ADDRESS, LINE_SERIAL_WORDS, n); }

struct line_agreement check_agreement(const std::string &url, const std::vector<std::string> &chips,
                                      const std::string &program, bool all_finished) {
  struct line_agreement a;
  store_handle s;
  store_result opened = store_open(url, STORE_USE, "test", &s);
  if (!opened.ok()) {
    a.mismatches.push_back("the store: " + opened.message);
    return a;
  }
  // Each used number's words, with its value and its record.
  std::map<std::string, std::vector<std::string>> used;
  // The LEFT JOIN keeps a used number that has no record; its line arrives as "" and fails the
  // record check further down.
  for (const auto &row : rows_of(*s, "SELECT n.words, n.value, r.line FROM serial_numbers n LEFT JOIN run_records r "
                                     "ON r.id = n.record WHERE n.state = 'used'"))
    used[row[0]] = row;
  a.used = static_cast<int>(used.size());
  std::map<std::string, int> in_chips;
  const std::map<unsigned, unsigned> wanted = hex_words(program);
  for (const std::string &chip : chips) {
    a.chips++;
    std::map<unsigned, unsigned> words = file_exists(chip) ? hex_words(read_file(chip)) : std::map<unsigned, unsigned>{};
    // An address absent from the image reads as 0xFFFF, the erased state, so a missing chip file
    // is treated as a blank part.
    auto at = [&words](unsigned address) { return words.count(address) ? words[address] : 0xFFFFu; };
    bool program_held = true;
    for (const auto &[address, word] : wanted) program_held = program_held && at(address) == word;
    std::vector<uint16_t> serial;
    bool any = false, whole = true;
    for (int k = 0; k < LINE_SERIAL_WORDS; k++) {
      serial.push_back(static_cast<uint16_t>(at(LINE_SERIAL_ADDRESS + k)));
      // Serial words 0x1234 and 0xFFFF give any true and whole false, a number only partly
      // written; a blank part gives false for both.
      any = any || serial.back() != 0xFFFF;
      whole = whole && serial.back() != 0xFFFF;
    }
    bool pending = file_exists(chip + ".journal");
    if (program_held && whole && !pending) {
      a.verified++;
      std::string text = words_text(serial);
      in_chips[text]++;
      if (!used.count(text))
        a.mismatches.push_back(chip + " holds the serial words " + text + ", which are no used number: " +
                               value_of_state(*s, text));
      continue;
    }
    // Unfinished chips count as mismatches only when the caller says every run has ended. Even
    // then a part with no serial word, no complete program and no journal is passed over as
    // untouched.
    if (all_finished && (any || program_held || pending))
      a.mismatches.push_back(chip + " is not finished (" +
                             (pending ? "its last run was killed" : any ? "part of a number" : "no number") + ")");
  }
  for (const auto &[text, row] : used) {
    int held = in_chips.count(text) ? in_chips[text] : 0;
    // Zero means a number was marked used without a finished chip to show for it, two or more that
    // parts share it.
    if (held != 1)
      a.mismatches.push_back(number_said(row[1], text) + " is used and in " + std::to_string(held) + " chips");
    std::vector<uint16_t> words;
    words_from_text(text, &words);
    if (row[2].find(words_json(words)) == std::string::npos ||
        row[2].find("\"outcome\":\"programmed\"") == std::string::npos)
      a.mismatches.push_back(number_said(row[1], text) + "'s record is not of a part that verified with it: " + row[2]);
  }
  // A row whose run is NULL is listed too, because the comparison inside NOT EXISTS is then never
  // true.
  for (const auto &row :
       rows_of(*s, "SELECT n.value, n.state, n.run FROM serial_numbers n WHERE n.state IN ('taken', 'used', 'spent') "
                   "AND NOT EXISTS (SELECT 1 FROM run_records r WHERE r.run = n.run)"))
    a.mismatches.push_back("serial number " + row[0] + " (" + row[1] + ") was held by run " + row[2] +
                           ", which has no record");
  for (const auto &row : rows_of(*s, "SELECT line FROM run_records")) {
    a.records++;
    if (!record_is_object(row[0].c_str())) a.mismatches.push_back("a record that is no JSON object: " + row[0]);
  }
  return a;
}
