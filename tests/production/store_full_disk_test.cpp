// The SQLite store on a full disk: a small tmpfs in a mount namespace of the test's own.
// Every change the disk cannot take is refused whole (the store as it was before it, and
// sound), and taken once there is room again.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "production/store_internal.h"
#include "tests/production/store_fixture.h"
#include "tests/support/full_filesystem.h"
#include "tests/support/hex_records.h"

namespace {

std::string counts_text(store &s) {
  store_counts c;
  store_result r = store_count(s, &c);
  if (!r.ok()) return "count: " + r.message;
  return std::to_string(c.free) + " free " + std::to_string(c.reserved) + " reserved " + std::to_string(c.used) +
         " used " + std::to_string(c.records) + " records";
}

// The whole story in the namespace; "" when it went as it must, else what did not.
std::string on_a_small_disk(const std::string &scratch) {
  full_filesystem fs(1024, true);
  if (!fs.mounted) return fs.why;
  const std::string &disk = fs.dir;
  std::string numbers;
  for (unsigned k = 0; k < 1000; k++) numbers += word_record(0x3ff0, {0xB600 | (k & 0xFF), 0xB600 | (k >> 8)});
  write_file_bytes(scratch + "/parts.num", numbers);

  store_handle s;
  store_result r = store_open("sqlite:" + disk + "/store.db", STORE_USE, "store_test", &s);
  if (!r.ok()) return "open: " + r.message;
  number_series series = {.start = 100000, .count = 20, .address = 0x3ff0, .words = 4, .raw = false};
  store_load_counts loaded;
  store_session session;
  store_run run;
  store_number n;
  if (!(r = store_generate(*s, series, &loaded)).ok() || !(r = store_begin_session(*s, "bench1", &session)).ok() ||
      !(r = store_reserve(*s, run = store_new_run(session, 1, 1), nullptr, &n)).ok())
    return "set-up: " + r.message;

  fs.fill();
  store_finish f{.run = run, .record_line = record_line(run.id, "programmed", &n.words), .verdict = VERDICT_USED,
                 .has_number = true, .words = n.words};
  f.record_line.insert(1, "\"pad\":\"" + std::string(20000, 'p') + "\",");
  series.start = 200000;
  series.count = 1000;
  const struct {
    const char *what;
    std::function<store_result()> change;
  } changes[] = {
      {"a run's finish", [&] {
         store_fate fate;
         return store_finish_run(*s, f, &fate);
       }},
      {"numbers generated", [&] { return store_generate(*s, series, &loaded); }},
      {"a file loaded", [&] { return store_load_file(*s, (scratch + "/parts.num").c_str(), &loaded); }},
  };
  std::string story;
  int refused = 0;
  for (size_t k = 0; k < 3; k++) {
    const auto &c = changes[k];
    std::string before = counts_text(*s);
    r = c.change();
    if (r.status == STORE_DISK_FULL) {
      refused++;
      if (counts_text(*s) != before) story += std::string(c.what) + " refused, but the store changed; ";
      if (k == 2 && read_file(scratch + "/parts.num") != numbers)
        story += "the file was marked; ";
    } else if (!r.ok()) {
      story += std::string(c.what) + ": " + r.message + "; ";
    }
    if (raw_value(*s, "PRAGMA integrity_check") != "ok") story += "unsound after " + std::string(c.what) + "; ";
  }
  if (refused < 2) story += "the full disk refused " + std::to_string(refused) + " of the three changes; ";

  fs.make_room();
  for (const auto &c : changes)
    if (!(r = c.change()).ok()) story += std::string(c.what) + " with room again: " + r.message + "; ";
  if (raw_value(*s, "SELECT state FROM serial_numbers WHERE id = " + std::to_string(n.id)) != "used")
    story += "the finish did not mark its number; ";
  if (raw_value(*s, "PRAGMA foreign_key_check") != "") story += "a key without its row; ";
  return story;
}

TEST(store_sqlite, AFullDiskRefusesEachChangeWholeAndTakesItOnceThereIsRoom) {
  scratch_dir scratch;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    std::string story = on_a_small_disk(scratch.path);
    (void)!write(report[1], story.data(), story.size());
    _exit(story.empty() ? 0 : 1);
  }
  close(report[1]);
  std::string story;
  char block[4096];
  ssize_t got;
  while ((got = read(report[0], block, sizeof block)) > 0) story.append(block, static_cast<size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << story;
}

}  // namespace
