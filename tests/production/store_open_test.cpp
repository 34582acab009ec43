// Opening a store: the URLs it refuses and why, a server out of reach, the schema made on
// first use and migrated in order from version 1; finishes kept on the station's disk while
// the server is away, and written once when it answers.
#include <unistd.h>

#include "production/record_fields.h"
#include "production/store_internal.h"
#include "production/store_journal.h"
#include "production/store_schema.h"
#include "tests/production/store_fixture.h"

namespace {

TEST(store_open, RefusesWhatIsNoStoreAndAPasswordOnTheCommandLine) {
  scratch_dir scratch;
  postgres_server &server = test_server();
  ASSERT_TRUE(server.running()) << server.failure();
  std::string database = "refusals_" + std::to_string(getpid());
  std::string url = server.create_database(database);
  const struct {
    std::string url;
    store_status status;
    std::string says;
  } cases[] = {
      {"postgresql://station:secret@localhost/line", STORE_REFUSED, "~/.pgpass"},
      {"host=localhost dbname=line password=secret", STORE_REFUSED, "process list"},
      {"mysql://localhost/line", STORE_REFUSED, "not a store"},
      {"host=localhost dbname='line", STORE_REFUSED, "unterminated"},
      {"sqlite:", STORE_REFUSED, "names no file"},
      // Its journal and WAL would be made where others can replace them.
      {"sqlite:/tmp/pic17-store-test.db", STORE_REFUSED, "others may write"},
      {"sqlite:" + scratch.path + "/none/store.db", STORE_REFUSED, "No such file or directory"},
      {"host=" + scratch.path + " dbname=line", STORE_UNREACHABLE, scratch.path},
      // The server answers, and refuses.
      {server.station_url("no_such_database"), STORE_REFUSED, "no_such_database"},
      {"host=" + server.socket_dir() + " dbname=" + database + " user=station passfile=" + scratch.path + "/none",
       STORE_REFUSED, "~/.pgpass"},
  };
  for (const auto &c : cases) {
    store_handle s;
    store_result r = store_open(c.url, STORE_USE, "store_test", &s);
    EXPECT_EQ(r.status, c.status) << c.url << ": " << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.url << ": " << r.message;
    EXPECT_FALSE(s);
  }
  store_handle s;
  store_result r = store_open(url, STORE_USE, "store_test", &s);
  EXPECT_EQ(r.status, STORE_OK) << r.message;
}

// The program's own schema and a step of the tests' that a later version might be: a column
// filled from each record's JSON.
std::vector<store_migration> with_lot_column() {
  std::vector<store_migration> migrations = store_migrations();
  migrations.push_back({.version = 2,
                        .summary = "each record's lot",
                        .sqlite = {"ALTER TABLE run_records ADD COLUMN lot TEXT"},
                        .postgresql = {"ALTER TABLE run_records ADD COLUMN lot text"},
                        .rewrite = [](db_connection &db) {
                          db_reply lines = db.run("SELECT id, line FROM run_records", {});
                          for (const db_row &row : lines.rows) {
                            char lot[64];
                            if (record_field(row[1]->c_str(), "lot", lot, sizeof lot) != FIELD_STRING) continue;
                            db_reply set = db.run("UPDATE run_records SET lot = ? WHERE id = ?", {std::string(lot), row[0]});
                            if (!set.ok()) return set;
                          }
                          return lines;
                        }});
  return migrations;
}

TEST_P(store_test, MigratesFromVersionOneInOrderAndRefusesAVersionItDoesNotKnow) {
  {
    store_handle s = open_store(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(store_schema_version(*s), 1);
    store_session session;
    ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
    store_run run = store_new_run(session, 1, 1);
    store_number n;
    ASSERT_STORE_OK(store_reserve(*s, run, nullptr, &n));
    store_finish f{.run = run, .record_line = "{\"lot\":\"L7\",\"outcome\":\"programmed\"}", .verdict = VERDICT_USED,
                   .has_number = true, .words = n.words};
    store_fate fate;
    ASSERT_STORE_OK(store_finish_run(*s, f, &fate));
  }
  std::vector<store_migration> two = with_lot_column();
  store_handle s;
  int found = -1;
  // Work on an older store waits for the operator's migration.
  EXPECT_EQ(store_open_with(url, STORE_USE, "store_test", two, &s, &found).status, STORE_SCHEMA_OLDER);
  ASSERT_STORE_OK(store_open_with(url, STORE_MIGRATE, "store_test", two, &s, &found));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(store_schema_version(*s), 2);
  EXPECT_EQ(raw_value(*s, "SELECT lot FROM run_records"), "L7");
  EXPECT_EQ(raw_value(*s, "SELECT count(*) FROM serial_numbers WHERE state = 'used'"), "1");
  s.reset();

  // A step that fails leaves the store at the version before it, with nothing of the step.
  std::vector<store_migration> three = two;
  three.push_back({.version = 3, .summary = "a broken step",
                   .sqlite = {"CREATE TABLE half_made (x INTEGER)", "NO SUCH STATEMENT"},
                   .postgresql = {"CREATE TABLE half_made (x integer)", "NO SUCH STATEMENT"}, .rewrite = nullptr});
  store_result broken = store_open_with(url, STORE_MIGRATE, "store_test", three, &s, &found);
  EXPECT_EQ(broken.status, STORE_FAILED);
  EXPECT_NE(broken.message.find("migrating to version 3 (a broken step)"), std::string::npos) << broken.message;
  ASSERT_STORE_OK(store_open_with(url, STORE_USE, "store_test", two, &s, &found));
  EXPECT_EQ(raw_value(*s, "SELECT version FROM store_schema"), "2");
  EXPECT_EQ(raw_value(*s, "SELECT count(*) FROM half_made"), "");
  s.reset();

  // This program knows version 1 alone.
  store_result newer = store_open(url, STORE_MIGRATE, "store_test", &s);
  EXPECT_EQ(newer.status, STORE_SCHEMA_NEWER);
  EXPECT_NE(newer.message.find("version 2"), std::string::npos) << newer.message;
}

TEST_P(store_test, AJournalWritesEachKeptFinishOnceAndPassesOverATornLine) {
  store_handle s = open_store(3);
  ASSERT_TRUE(s);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  store_run run = store_new_run(session, 1, 1);
  store_number n;
  ASSERT_STORE_OK(store_reserve(*s, run, nullptr, &n));
  std::string journal = scratch.path + "/bench1.journal";
  // What a crash in the middle of an append leaves.
  write_file_bytes(journal, "finish\tused\t1\tbench1\t1\t1.1");
  store_finish f{.run = run, .record_line = record_line(run.id, "programmed", &n.words), .verdict = VERDICT_USED,
                 .has_number = true, .words = n.words};
  ASSERT_STORE_OK(store_keep_finish(journal, f));
  ASSERT_STORE_OK(store_keep_finish(journal, f));
  std::vector<store_kept_finish> finishes;
  ASSERT_STORE_OK(store_write_kept(*s, journal, &finishes));
  ASSERT_EQ(finishes.size(), 2u);
  EXPECT_EQ(finishes[0].fate, FATE_APPLIED);
  EXPECT_EQ(finishes[1].fate, FATE_STORED_BEFORE);
  EXPECT_EQ(read_file(journal), "");
  EXPECT_EQ(raw_value(*s, "SELECT state FROM serial_numbers WHERE id = " + std::to_string(n.id)), "used");
  ASSERT_STORE_OK(store_write_kept(*s, journal, &finishes));
  EXPECT_TRUE(finishes.empty());
}

TEST(store_server, AFinishWhileTheServerIsDownIsKeptAndWrittenWhenItAnswers) {
  scratch_dir scratch;
  postgres_server &server = test_server();
  ASSERT_TRUE(server.running()) << server.failure();
  std::string url = server.create_database("away_" + std::to_string(getpid()));
  store_handle s;
  ASSERT_STORE_OK(store_open(url, STORE_USE, "store_test", &s));
  number_series series = {.start = 1, .count = 3, .address = 0x3ff0, .words = 2, .raw = false};
  store_load_counts counts;
  ASSERT_STORE_OK(store_generate(*s, series, &counts));
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  store_run run = store_new_run(session, 1, 1);
  store_number n;
  ASSERT_STORE_OK(store_reserve(*s, run, nullptr, &n));

  server.stop();
  std::string journal = scratch.path + "/bench1.journal";
  store_finish f{.run = run, .record_line = record_line(run.id, "programmed", &n.words), .verdict = VERDICT_USED,
                 .has_number = true, .words = n.words};
  store_fate fate;
  bool kept = false;
  ASSERT_STORE_OK(store_finish_or_keep(*s, journal, f, &fate, &kept));
  EXPECT_TRUE(kept);
  store_number next;
  EXPECT_EQ(store_reserve(*s, store_new_run(session, 1, 2), nullptr, &next).status, STORE_UNREACHABLE);
  std::vector<store_kept_finish> finishes;
  EXPECT_EQ(store_write_kept(*s, journal, &finishes).status, STORE_UNREACHABLE);
  std::string waiting = read_file(journal);
  EXPECT_NE(waiting, "");

  ASSERT_TRUE(server.start()) << server.failure();
  ASSERT_STORE_OK(store_write_kept(*s, journal, &finishes));
  ASSERT_EQ(finishes.size(), 1u);
  EXPECT_EQ(finishes[0].fate, FATE_APPLIED);
  EXPECT_EQ(read_file(journal), "");
  EXPECT_EQ(raw_value(*s, "SELECT state FROM serial_numbers WHERE id = " + std::to_string(n.id)), "used");
  // The session holds again on the new connection: no other station takes its numbers back.
  store_counts c;
  ASSERT_STORE_OK(store_count(*s, &c));
  EXPECT_EQ(c.sessions_running, 1);
}

}  // namespace
