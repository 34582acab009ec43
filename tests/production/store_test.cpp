// The store on both databases: numbers reserved once and settled with their records, the
// database's own refusals, a part keeping its number, stations gone, files loaded, records
// exported as written, and what the store refuses to open.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/in_place_file.h"
#include "production/store_internal.h"
#include "tests/production/store_fixture.h"
#include "tests/support/hex_records.h"

namespace {

// A failed lookup and a number the store does not know both come back as "absent", so a comparison
// with a real state name fails the test in either case.
std::string state_of(store &s, const store_words &w) {
  store_number number;
  bool found = false;
  store_result r = store_find(s, w, &number, &found);
  if (!r.ok() || !found) return "absent";
  return store_number_state_name(number.state);
}

// EXPECT and not ASSERT, because gtest's fatal assertions return from the function without a value
// and so need a void one. After a failed count the caller still gets a store_counts and goes on.
store_counts counts_of(store &s) {
  store_counts c;
  store_result r = store_count(s, &c);
  EXPECT_EQ(r.status, STORE_OK) << r.message;
  return c;
}

// `w` settles two things at once: the words written into the record line, and whether the finish
// names a number at all. Null means that the run ends with no number. The fate starts as
// FATE_NO_NUMBER, so a call that fails before setting it returns that value, beside the failed
// expectation.
store_fate finish(store &s, const store_run &run, store_verdict verdict, const store_words *w,
                  const std::string &outcome = "programmed") {
  store_finish f{.run = run, .record_line = record_line(run.id, outcome, w), .verdict = verdict,
                 .has_number = w != nullptr, .words = w != nullptr ? *w : store_words{}};
  store_fate fate = FATE_NO_NUMBER;
  store_result r = store_finish_run(s, f, &fate);
  EXPECT_EQ(r.status, STORE_OK) << r.message;
  return fate;
}

// Three ports use up a store of three numbers. One number is then asked for again, refused, freed
// and reserved anew, and at last carried to a second store through a file.
TEST_P(store_test, ReservesEachNumberOnceAndARunAskingAgainGetsItsOwn) {
  store_handle s = open_store(3);
  ASSERT_TRUE(s);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  std::set<std::string> values;
  store_number first;
  for (int port = 1; port <= 3; port++) {
    store_number n;
    ASSERT_STORE_OK(store_reserve(*s, store_new_run(session, port, 1), nullptr, &n));
    EXPECT_EQ(n.state, NUMBER_RESERVED);
    EXPECT_EQ(n.station, "bench1");
    values.insert(n.value);
    if (port == 1) first = n;
  }
  EXPECT_EQ(values, (std::set<std::string>{"1000", "1001", "1002"}));
  store_number again;
  // The run is built afresh from the same session, port 1 and sequence 1, and has to count as the
  // same run. It gets the number it already holds, although nothing is free by now.
  ASSERT_STORE_OK(store_reserve(*s, store_new_run(session, 1, 1), nullptr, &again));
  EXPECT_EQ(again.id, first.id);
  store_number none;
  // Sequence 2 makes this a different run on the same port, so it needs a number of its own. All
  // three are reserved, and the message has to say so.
  store_result left = store_reserve(*s, store_new_run(session, 1, 2), nullptr, &none);
  EXPECT_EQ(left.status, STORE_NONE_LEFT);
  EXPECT_NE(left.message.find("3 reserved"), std::string::npos) << left.message;

  // Freed, a number goes to the next run, but only to one asking for its layout.
  EXPECT_EQ(finish(*s, store_new_run(session, 1, 1), VERDICT_RELEASED, &first.words), FATE_APPLIED);
  // The two layouts differ in their address alone, both being four words long. The refusal of
  // `other` therefore shows that a free number at 0x3ff0 is not handed out for 0x3ff8.
  store_layout other = {.address = 0x3ff8, .word_count = 4}, same = {.address = 0x3ff0, .word_count = 4};
  EXPECT_EQ(store_reserve(*s, store_new_run(session, 1, 3), &other, &none).status, STORE_NONE_LEFT);
  store_number reused;
  // The refused request above used the same run, port 1 and sequence 3. A refusal must leave
  // nothing behind that stops the run from asking again.
  ASSERT_STORE_OK(store_reserve(*s, store_new_run(session, 1, 3), &same, &reused));
  EXPECT_EQ(reused.id, first.id);
  // As the one record of the run's serial-number file: what a store's file load reads back.
  std::string file = scratch.path + "/run.num";
  write_file_bytes(file, store_num_line(reused.words));
  store_handle elsewhere;
  // The second store is SQLite whichever database the test runs on. It starts without the number,
  // so the load counts it as loaded and not as present.
  ASSERT_STORE_OK(store_open("sqlite:" + scratch.path + "/other.db", STORE_USE, "store_test", &elsewhere));
  store_load_counts counts;
  ASSERT_STORE_OK(store_load_file(*elsewhere, file.c_str(), &counts));
  EXPECT_EQ(counts.loaded, 1);
  EXPECT_EQ(state_of(*elsewhere, reused.words), "free");
}

// Each verdict is taken through a reservation and three finishes: the first is applied, an
// identical one is recognised, and one with a different record line is refused. The later blocks
// cover a long outcome and a run that ends without a number.
TEST_P(store_test, AFinishStoresTheRecordAndSettlesTheNumberInOneGo) {
  store_handle s = open_store(8);
  ASSERT_TRUE(s);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  const struct {
    store_verdict verdict;
    const char *outcome;
    const char *state;
    bool verified;
  } cases[] = {
      {VERDICT_USED, "programmed", "used", true},
      {VERDICT_RELEASED, "rejected", "free", false},
      {VERDICT_SPENT, "rejected", "spent", false},
      {VERDICT_KEPT, "interrupted", "taken", false},
  };
  // Raised before each use, so the four cases are runs 1 to 4 on port 1. A repeated sequence would
  // name a run that already has its record.
  int sequence = 0;
  for (const auto &c : cases) {
    store_run run = store_new_run(session, 1, ++sequence);
    store_number n;
    ASSERT_STORE_OK(store_reserve(*s, run, nullptr, &n));
    EXPECT_EQ(finish(*s, run, c.verdict, &n.words, c.outcome), FATE_APPLIED) << c.state;
    EXPECT_EQ(state_of(*s, n.words), c.state);
    // Read with plain SQL, so that the check does not depend on the store's own reading code.
    EXPECT_EQ(raw_value(*s, "SELECT outcome FROM run_records WHERE run = '" + run.id + "'"), c.outcome);
    // Only VERDICT_USED may leave a verified record tied to the number. For the other three
    // verdicts the count has to be 0, even though their records carry the same words.
    EXPECT_EQ(raw_value(*s, "SELECT count(*) FROM run_records WHERE verified = 1 AND number = " + std::to_string(n.id)),
              c.verified ? "1" : "0");

    // A finish written again (kept while the store was away, say) finds its record there.
    store_fate fate = FATE_NO_NUMBER;
    // Built from the same run, outcome and words as the finish above, so the record line is
    // identical. That is what makes it a repeat and not a conflict.
    store_finish same{.run = run, .record_line = record_line(run.id, c.outcome, &n.words), .verdict = c.verdict,
                      .has_number = true, .words = n.words};
    ASSERT_STORE_OK(store_finish_run(*s, same, &fate));
    EXPECT_EQ(fate, FATE_STORED_BEFORE);
    // The same run with another outcome is no repeat: a run has one record, and a second finish
    // may not replace it.
    same.record_line = record_line(run.id, "unknown", &n.words);
    EXPECT_EQ(store_finish_run(*s, same, &fate).status, STORE_FAILED);
  }
  store_counts c = counts_of(*s);
  // Every case called the finish three times, yet only the first call of each added a record: four
  // in all.
  EXPECT_EQ(c.records, 4);
  // The five states together must account for all eight numbers the store was opened with, so none
  // was lost or counted twice on the way.
  EXPECT_EQ(c.used + c.spent + c.taken + c.free + c.reserved, 8);
  EXPECT_EQ(c.used, 1);
  // Whatever its members say, a record is stored as written.
  store_run odd = store_new_run(session, 3, 1);
  std::string outcome;
  // 300 characters of two bytes each make an outcome of 600 bytes. It has to come back whole from
  // its column, neither cut short nor refused for its length.
  for (int k = 0; k < 300; k++) outcome += "\xc3\xa9";
  store_finish f{.run = odd, .record_line = "{\"status\":\"none\",\"outcome\":\"" + outcome + "\"}",
                 .verdict = VERDICT_RELEASED, .has_number = false, .words = {}};
  store_fate fate;
  ASSERT_STORE_OK(store_finish_run(*s, f, &fate));
  EXPECT_EQ(raw_value(*s, "SELECT outcome FROM run_records WHERE run = '" + odd.id + "'"), outcome);
  // A run with no number leaves a record alone, its reservation let go.
  store_run bare = store_new_run(session, 2, 1);
  store_number n;
  ASSERT_STORE_OK(store_reserve(*s, bare, nullptr, &n));
  // The verdict says used, but with null words there is no number to mark. The record is stored,
  // and the number reserved for the run goes back to free.
  EXPECT_EQ(finish(*s, bare, VERDICT_USED, nullptr, "untouched"), FATE_NO_NUMBER);
  EXPECT_EQ(state_of(*s, n.words), "free");
}

// What a faulty program (or a hand at the SQL prompt) might write: the database refuses it
// whatever the code does.
TEST_P(store_test, TheDatabaseItselfRefusesANumberTwiceOrAMarkWithoutItsRecord) {
  // Of the four numbers one becomes used, one stays reserved for `held_run` and two stay free, so
  // each statement below finds a row in the state it needs.
  store_handle s = open_store(4);
  ASSERT_TRUE(s);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  store_run used_run = store_new_run(session, 1, 1), held_run = store_new_run(session, 2, 1);
  store_number used, held;
  ASSERT_STORE_OK(store_reserve(*s, used_run, nullptr, &used));
  ASSERT_EQ(finish(*s, used_run, VERDICT_USED, &used.words), FATE_APPLIED);
  ASSERT_STORE_OK(store_reserve(*s, held_run, nullptr, &held));
  std::string u = std::to_string(used.id), h = std::to_string(held.id), sid = std::to_string(session.id);
  // Put into a statement as a subquery, it picks the free number with the lowest id when that
  // statement runs.
  std::string free_id = "(SELECT min(id) FROM serial_numbers WHERE state = 'free')";
  std::string record_columns = "INSERT INTO run_records (run, session, line, number, verified, stored) VALUES ";
  // Each case breaks one rule and keeps to the others where it can, so that the refusal comes from
  // the rule named in `what`. The statements go straight to the database, past the store's
  // functions.
  const struct {
    const char *what;
    std::vector<std::string> statements;
  } cases[] = {
      {"the same words twice",
       {"INSERT INTO serial_numbers (address, word_count, words, source) SELECT address, word_count, words, 'again' "
        "FROM serial_numbers WHERE id = " + u}},
      {"a number used without a record",
       {"UPDATE serial_numbers SET state = 'used', session = " + sid + ", run = 'x', verified = 1, record = 999 "
        "WHERE id = " + free_id}},
      {"a verified record whose number is not marked",
       {record_columns + "('" + held_run.id + "', " + sid + ", '{}', " + h + ", 1, 'now')"}},
      {"a second verified record for a used number",
       {record_columns + "('" + used_run.id + "-again', " + sid + ", '{}', " + u + ", 1, 'now')"}},
      {"a used number given again",
       {"UPDATE serial_numbers SET state = 'free', session = NULL, station = NULL, port = NULL, run = NULL, "
        "record = NULL, verified = NULL WHERE id = " + u}},
      {"a run holding two numbers",
       {"UPDATE serial_numbers SET state = 'reserved', session = " + sid + ", run = '" + held_run.id + "' WHERE id = " +
        free_id}},
      {"a record deleted", {"DELETE FROM run_records"}},
      {"a record changed", {"UPDATE run_records SET line = '{\"changed\":1}'"}},
      {"a number given deleted", {"DELETE FROM serial_numbers WHERE id = " + h}},
      {"a record that is no JSON object", {record_columns + "('r9', " + sid + ", 'torn {', NULL, NULL, 'now')"}},
  };
  store_counts before = counts_of(*s);
  // raw_change answers with the database's error text, so an empty answer would mean that the
  // change went through. The counts taken before and after show that no refused case left a part
  // of its change behind.
  for (const auto &c : cases) EXPECT_NE(raw_change(*s, c.statements), "") << c.what;
  store_counts after = counts_of(*s);
  EXPECT_EQ(after.used, before.used);
  EXPECT_EQ(after.reserved, before.reserved);
  EXPECT_EQ(after.records, before.records);
  EXPECT_EQ(after.free, before.free);
}

// A number whose part may already hold its words is "taken": no reservation hands it out, and it
// comes back only through a claim or a finish that names those words.
TEST_P(store_test, APartKeepsTheNumberItHoldsAndNoBlankPartGetsIt) {
  store_handle s = open_store(8);
  ASSERT_TRUE(s);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  store_run interrupted = store_new_run(session, 1, 1);
  store_number held;
  ASSERT_STORE_OK(store_reserve(*s, interrupted, nullptr, &held));
  // VERDICT_KEPT turns the reservation into a taken number instead of freeing it, because the
  // interrupted part may carry the words.
  ASSERT_EQ(finish(*s, interrupted, VERDICT_KEPT, &held.words, "interrupted"), FATE_APPLIED);
  std::vector<store_number> taken;
  ASSERT_STORE_OK(store_taken_numbers(*s, nullptr, &taken));
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].id, held.id);

  // The next runs get fresh numbers; the one whose part holds the words takes it back.
  store_run blank = store_new_run(session, 2, 1), resumed = store_new_run(session, 1, 2);
  store_number fresh, fresh_too;
  ASSERT_STORE_OK(store_reserve(*s, blank, nullptr, &fresh));
  ASSERT_STORE_OK(store_reserve(*s, resumed, nullptr, &fresh_too));
  EXPECT_NE(fresh.id, held.id);
  EXPECT_NE(fresh_too.id, held.id);
  store_claim_verdict verdict;
  store_number claimed;
  // The claim is an exchange. `resumed` already has `fresh_too` reserved, and a run may hold only
  // one number, so it receives `held` and `fresh_too` becomes free.
  ASSERT_STORE_OK(store_claim(*s, resumed, held.words, &verdict, &claimed));
  EXPECT_EQ(verdict, CLAIM_HELD);
  EXPECT_EQ(claimed.run, resumed.id);
  EXPECT_EQ(state_of(*s, fresh_too.words), "free");
  EXPECT_EQ(finish(*s, resumed, VERDICT_USED, &held.words), FATE_APPLIED);

  // The expected verdicts rest on the steps above: `held` was just finished as used, `fresh` is
  // still reserved by the run `blank`, and 99999 lies outside the eight numbers loaded.
  const struct {
    store_words words;
    store_claim_verdict verdict;
  } claims[] = {
      {held.words, CLAIM_USED},        // a duplicate part
      {fresh.words, CLAIM_ELSEWHERE},  // a run still going holds it
      {series_words(99999), CLAIM_NOT_IN_STORE},
  };
  for (const auto &c : claims) {
    // This run has reserved nothing, and none of the three claims gives it a number. The store
    // call itself succeeds each time; the answer is in the verdict.
    ASSERT_STORE_OK(store_claim(*s, store_new_run(session, 3, 1), c.words, &verdict, &claimed));
    EXPECT_EQ(verdict, c.verdict);
  }

  // Told at its finish instead: a part that held another taken number got that one, and the
  // run's own fresh one was never pulsed.
  store_run first = store_new_run(session, 3, 2), second = store_new_run(session, 3, 3);
  store_number a, b;
  ASSERT_STORE_OK(store_reserve(*s, first, nullptr, &a));
  ASSERT_EQ(finish(*s, first, VERDICT_KEPT, &a.words, "link-fault"), FATE_APPLIED);
  ASSERT_STORE_OK(store_reserve(*s, second, nullptr, &b));
  // `second` reserved `b` but finishes with the words of `a`, which `first` left as taken. The
  // finish marks `a` as used and frees `b` without a claim before it.
  EXPECT_EQ(finish(*s, second, VERDICT_USED, &a.words), FATE_APPLIED);
  EXPECT_EQ(state_of(*s, a.words), "used");
  EXPECT_EQ(state_of(*s, b.words), "free");
  // And one whose part holds a number a live run has: the record is kept, the number left.
  store_run third = store_new_run(session, 3, 4);
  store_number c;
  ASSERT_STORE_OK(store_reserve(*s, third, nullptr, &c));
  // `fresh` still belongs to `blank`, so this finish may not mark it. The record is stored all the
  // same, because what happened to the part must not be lost with the number.
  EXPECT_EQ(finish(*s, third, VERDICT_USED, &fresh.words), FATE_ELSEWHERE);
  EXPECT_EQ(state_of(*s, fresh.words), "reserved");
  EXPECT_EQ(raw_value(*s, "SELECT count(*) FROM run_records WHERE run = '" + third.id + "'"), "1");
}

TEST_P(store_test, AStationGoneIsTakenBackAndReleasedOnlyOnceItIsNotRunning) {
  { store_handle made = open_store(6); }
  // The store made above is closed before the fork, so parent and child each open a connection of
  // their own. The pipe tells the parent when the child's two reservations are in place.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t station = fork();
  // The child makes no gtest assertions, since a failure noted in its copy of the test would never
  // reach the parent. It reports success or failure as one byte instead.
  if (station == 0) {
    store_handle s;
    store_session session;
    store_number n;
    bool fine = store_open(url, STORE_USE, "store_test", &s).ok() && store_begin_session(*s, "bench1", &session).ok() &&
                store_reserve(*s, store_new_run(session, 1, 1), nullptr, &n).ok() &&
                store_reserve(*s, store_new_run(session, 2, 1), nullptr, &n).ok();
    (void)!write(ready[1], fine ? "y" : "n", 1);
    // Holds the session open until the kill. The _exit after it keeps the child from running the
    // rest of the test or the parent's exit handlers.
    pause();
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies before writing makes the
  // read return 0. Otherwise the read would wait for ever.
  close(ready[1]);
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  close(ready[0]);
  store_handle s = open_store();
  ASSERT_TRUE(s);
  int64_t released = -1;
  // The false asks for the numbers to become free again; true, used further down, marks them
  // spent. Neither reservation may change while the station runs.
  EXPECT_EQ(store_release_station(*s, "bench1", false, &released).status, STORE_STATION_RUNNING);
  EXPECT_EQ(counts_of(*s).reserved, 2);
  EXPECT_EQ(counts_of(*s).sessions_running, 1);

  // SIGKILL cannot be caught, so the child has no chance to end its session or release anything,
  // as when a station loses power.
  kill(station, SIGKILL);
  waitpid(station, nullptr, 0);
  // Checked only after the child is killed and reaped, so that a failure here leaves no process
  // behind.
  ASSERT_EQ(said, 'y');
  // The server ends a connection whose process is gone as soon as it reads from it.
  for (int tries = 0; tries < 1000 && counts_of(*s).sessions_running != 0; tries++) usleep(10000);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench2", &session));
  // Starting a session for bench2 takes back what the dead session of bench1 had reserved. The two
  // numbers become taken, not free, since their parts may hold them.
  EXPECT_EQ(session.taken_back, 2);
  store_counts c = counts_of(*s);
  EXPECT_EQ(c.taken, 2);
  EXPECT_EQ(c.reserved, 0);
  store_number fresh;
  ASSERT_STORE_OK(store_reserve(*s, store_new_run(session, 1, 1), nullptr, &fresh));
  // 1000 and 1001 are taken, so the next free number of the series is 1002.
  EXPECT_EQ(fresh.value, "1002");

  ASSERT_STORE_OK(store_release_station(*s, "bench1", false, &released));
  EXPECT_EQ(released, 2);
  EXPECT_EQ(counts_of(*s).taken, 0);
  // Of six numbers, bench2 has one reserved; the other five are free now that bench1's two are
  // released.
  EXPECT_EQ(counts_of(*s).free, 5);
  // The session of this store is its own: its reservation stays.
  ASSERT_STORE_OK(store_end_session(*s));
  // Ending the session does not free its reservation, so there is still one number to release.
  // With true it ends up spent and is never given out again.
  ASSERT_STORE_OK(store_release_station(*s, "bench2", true, &released));
  EXPECT_EQ(released, 1);
  EXPECT_EQ(counts_of(*s).spent, 1);
}

TEST_P(store_test, LoadsAFileOnceAndMarksWhatItLoaded) {
  store_handle s = open_store();
  ASSERT_TRUE(s);
  std::string file = scratch.path + "/parts.num";
  // Three records, of which the second is already used: substr(1) drops its colon and a semicolon
  // takes that place. The closing line is the end-of-file record and carries no number.
  std::string original = word_record(0x3ff0, {0xB601, 0xB600}) + ";" + word_record(0x3ff0, {0xB602, 0xB600}).substr(1) +
                         word_record(0x3ff0, {0xB603, 0xB600}) + ":00000001FF\n";
  write_file_bytes(file, original);
  store_load_counts counts;
  ASSERT_STORE_OK(store_load_file(*s, file.c_str(), &counts));
  EXPECT_EQ(counts.loaded, 2);
  EXPECT_EQ(counts.used_in_file, 1);
  std::string marked = original;
  // Loading changes one byte per record, colon to semicolon. Index 0 is the first record. The
  // first "\n:" after it is the third, as the second already starts with a semicolon. The end
  // record keeps its colon.
  marked[0] = ';';
  marked[marked.find("\n:") + 1] = ';';
  EXPECT_EQ(read_file(file), marked);
  ASSERT_STORE_OK(store_load_file(*s, file.c_str(), &counts));
  EXPECT_EQ(counts.loaded, 0);
  EXPECT_EQ(counts.used_in_file, 3);
  // A copy made before: its numbers are there already, none twice.
  std::string copy = scratch.path + "/copy.num";
  write_file_bytes(copy, original);
  ASSERT_STORE_OK(store_load_file(*s, copy.c_str(), &counts));
  EXPECT_EQ(counts.present, 2);
  EXPECT_EQ(counts_of(*s).free, 2);

  // Refused whole, the file as it was: a malformed line, or a record a run is holding.
  std::string bad = scratch.path + "/bad.num";
  write_file_bytes(bad, word_record(0x3ff0, {0xB609, 0xB600}) + ":0400000012\n");
  store_result refused = store_load_file(*s, bad.c_str(), &counts);
  EXPECT_EQ(refused.status, STORE_FILE_REFUSED);
  EXPECT_NE(refused.message.find("line 2"), std::string::npos) << refused.message;
  std::string busy = scratch.path + "/busy.num";
  write_file_bytes(busy, original);
  char why[256];
  int run = open_in_place(busy.c_str(), IN_PLACE_UPDATE, why, sizeof why);
  // The lock is held through another descriptor in this same process, so the store has to notice
  // locks between separate opens of a file and not just between processes.
  ASSERT_EQ(lock_byte(run, 0), 0);
  refused = store_load_file(*s, busy.c_str(), &counts);
  EXPECT_EQ(refused.status, STORE_FILE_REFUSED);
  EXPECT_NE(refused.message.find("a run is using it"), std::string::npos) << refused.message;
  close(run);
  EXPECT_EQ(read_file(busy), original);
  EXPECT_EQ(counts_of(*s).free, 2);
}

TEST_P(store_test, ExportsTheRecordsByteForByteAsTheToolsWroteThem) {
  store_handle s = open_store();
  ASSERT_TRUE(s);
  store_session session;
  ASSERT_STORE_OK(store_begin_session(*s, "bench1", &session));
  std::string program = scratch.path + "/p.hex", records = scratch.path + "/runs.json";
  write_file_bytes(program, word_record(0, {0x1234, 0x0000}) + ":00000001FF\n");
  // Programmed, then held already, then refused over another program; a name that is no
  // UTF-8 in one.
  std::string odd = scratch.path + "/caf\xe9.hex";
  write_file_bytes(odd, word_record(0, {0x4321}) + ":00000001FF\n");
  for (const std::string &file : {program, program, odd}) {
    tool_options chip;
    // Each run is a separate process, so the simulated chip keeps its contents between runs in
    // chip.hex. That is how the second run finds the program there and the third finds another
    // one.
    chip.env = {"PIC17SIM=chip=" + scratch.path + "/chip.hex"};
    tool_result r = run_tool(sim_tool("etchor"), {"--record=" + records, file, "1", "0"}, chip);
    // Other exit statuses are let through, as the third run is meant to be refused and still has
    // to write its record.
    ASSERT_NE(r.status, -1) << r.err;
  }
  std::string written = read_file(records);
  std::vector<std::string> lines = lines_of(written);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t k = 0; k < lines.size(); k++) {
    store_finish f;
    // The index serves as the sequence, so the three lines belong to three different runs and none
    // is taken for a repeat.
    f.run = store_new_run(session, 1, static_cast<int>(k));
    f.record_line = lines[k];
    store_fate fate;
    ASSERT_STORE_OK(store_finish_run(*s, f, &fate));
  }
  std::string exported;
  // The callback gets each line without its newline and adds it back. Comparing the whole text
  // with the tools' file checks the order of the records as well as their bytes.
  ASSERT_STORE_OK(store_export_records(*s, [&exported](const std::string &line) {
    exported += line + "\n";
    return true;
  }));
  EXPECT_EQ(exported, written);
  EXPECT_EQ(raw_value(*s, "SELECT tool FROM run_records ORDER BY id LIMIT 1"), "etchor");
}

// Every TEST_P above runs once on SQLite and once on PostgreSQL, so SQL written in a test has to
// be valid in both.
INSTANTIATE_TEST_SUITE_P(Databases, store_test, ::testing::Values(database::sqlite, database::postgresql),
                         database_name);

}  // namespace
