// Stations at once on one store (store_taker processes): every number given once, every
// finish recorded, whatever kills a station, a transaction or the server meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "production/store_internal.h"
#include "tests/production/store_fixture.h"

namespace {

// Runs store_taker processes side by side on one store, then checks that what they printed agrees
// with what the tables hold. start() forks a taker with its standard output on a pipe; pump()
// collects that output and reaps finished processes, and the waiting helpers are loops around it.
// Only pump() adds to a taker's output and clears its pid, so a test must keep pumping for its
// conditions to change. Where takers were killed, take_back_the_rest() has to run before
// check_accounting(), which accepts no number still reserved.
struct taker {
  std::string station;
  int left = 0;  // runs still to do
  pid_t pid = -1;
  int out = -1;
  std::string output;
  // As waitpid() gives it: 0 for a normal exit with 0, while WIFSIGNALED tells a kill.
  int status = -1;
  bool running() const { return pid > 0; }
};

// Leaves the `output` of an earlier launch in place, so a caller that starts a taker again must
// first save and clear it.
void start(taker &t, const std::vector<std::string> &args) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  t.pid = fork();
  if (t.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char *> argv = {const_cast<char *>(STORE_TAKER)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(STORE_TAKER, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test process, and 127 then shows as a failed status.
    _exit(127);
  }
  // The parent gives up its write end, because a pipe reports its end only when no write end is
  // open.
  close(fds[1]);
  t.out = fds[0];
  // Lets the read loops in pump() stop at an empty pipe instead of blocking on one quiet taker.
  fcntl(t.out, F_SETFL, O_NONBLOCK);
}

// Reads what the takers wrote, waiting up to `ms` for something; reaps those that ended.
void pump(std::vector<taker> &takers, int ms) {
  std::vector<pollfd> fds;
  for (taker &t : takers)
    if (t.out >= 0) fds.push_back({.fd = t.out, .events = POLLIN, .revents = 0});
  // With no pipe open there is nothing to poll, and the sleep keeps the callers' loops from
  // spinning.
  if (fds.empty() || poll(fds.data(), fds.size(), ms) <= 0) usleep(static_cast<useconds_t>(ms) * 1000);
  for (taker &t : takers) {
    char block[4096];
    ssize_t got;
    while (t.out >= 0 && (got = read(t.out, block, sizeof block)) > 0) t.output.append(block, static_cast<size_t>(got));
    // A taker may write between the read above and its end. That text stays in the pipe after the
    // process is gone, so it is drained once more before the pipe is closed.
    if (t.running() && waitpid(t.pid, &t.status, WNOHANG) == t.pid) {
      while ((got = read(t.out, block, sizeof block)) > 0) t.output.append(block, static_cast<size_t>(got));
      close(t.out);
      t.out = -1;
      t.pid = -1;
    }
  }
}

// Pumps until `done` holds (true), or for five minutes (false).
bool pump_until(std::vector<taker> &takers, const std::function<bool()> &done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump(takers, 10);
  }
  return true;
}

void wait_all(std::vector<taker> &takers) {
  bool ended = pump_until(takers, [&takers] {
    for (const taker &t : takers)
      if (t.running()) return false;
    return true;
  });
  if (ended) return;
  ADD_FAILURE() << "takers still running after five minutes";
  // The running() test matters: a reaped taker has pid -1, which kill() takes as every process the
  // caller may signal.
  for (taker &t : takers)
    if (t.running()) kill(t.pid, SIGKILL);
  pump_until(takers, [] { return false; });
}

// Counts finished runs. Three lines "used 1000 r1", "waiting" and "spent 1001 r2" give 2.
int finish_lines(const std::string &output) {
  int n = 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("waiting", 0) != 0) n++;
  return n;
}

// What the takers said they finished, against what the store holds: no number used twice,
// each said finish stored, and no more unsaid than there were kills.
void check_accounting(store &s, const std::vector<std::string> &outputs, int kills, int total) {
  std::map<std::string, int> said;  // verdict -> count
  std::set<std::string> used_values;
  int lines = 0;
  for (const std::string &output : outputs) {
    std::istringstream in(output);
    std::string verdict, value, run;
    // A finish is three words: verdict, value and run. "waiting" stands alone, so it is skipped
    // before the other two are read.
    while (in >> verdict) {
      if (verdict == "waiting") continue;
      in >> value >> run;
      lines++;
      said[verdict]++;
      if (verdict != "used") continue;
      EXPECT_TRUE(used_values.insert(value).second) << "number " << value << " used twice";
      EXPECT_EQ(raw_value(s, "SELECT state || ' ' || run FROM serial_numbers WHERE value = '" + value + "'"),
                "used " + run);
    }
  }
  store_counts c;
  store_result counted = store_count(s, &c);
  ASSERT_EQ(counted.status, STORE_OK) << counted.message;
  EXPECT_EQ(c.free + c.reserved + c.taken + c.used + c.spent, total);
  EXPECT_EQ(c.reserved, 0);
  // A taker can be killed after its finish is committed and before it is printed, so the store may
  // hold one more than was said for each kill, but never less. With 12 kills and 300 `used` lines,
  // 300 to 312 used numbers pass.
  EXPECT_GE(c.used, said["used"]);
  EXPECT_LE(c.used - said["used"], kills);
  EXPECT_GE(c.records, lines);
  EXPECT_LE(c.records - lines, kills);
  // Without kills nothing can go unsaid, so these counts must match exactly. What the takers call
  // `kept` the store counts as taken.
  if (kills == 0) {
    EXPECT_EQ(c.spent, said["spent"]);
    EXPECT_EQ(c.taken, said["kept"]);
  }
  // Checked here again from the tables themselves, beside the database's own constraints.
  EXPECT_EQ(raw_value(s, "SELECT count(*) FROM serial_numbers n WHERE state = 'used' AND (SELECT count(*) FROM "
                         "run_records r WHERE r.number = n.id AND r.verified = 1 AND r.run = n.run) <> 1"),
            "0");
  // The reverse of the check above: no verified record may point to a number that is not marked
  // used by the same run.
  EXPECT_EQ(raw_value(s, "SELECT count(*) FROM run_records r WHERE verified = 1 AND NOT EXISTS (SELECT 1 FROM "
                         "serial_numbers n WHERE n.id = r.number AND n.state = 'used' AND n.run = r.run)"),
            "0");
  EXPECT_EQ(raw_value(s, "SELECT count(*) FROM (SELECT value FROM serial_numbers GROUP BY value HAVING count(*) > 1) d"),
            "0");
}

// The takers' sessions all gone, one more session takes back what the killed ones left.
void take_back_the_rest(store &s) {
  store_counts c;
  // Waits up to about ten seconds, 1000 tries of 10 ms, for the store to see that the killed
  // sessions have ended.
  for (int tries = 0; tries < 1000; tries++) {
    if (store_count(s, &c).ok() && c.sessions_running == 0) break;
    usleep(10000);
  }
  store_session last;
  store_result begun = store_begin_session(s, "checker", &last);
  ASSERT_EQ(begun.status, STORE_OK) << begun.message;
  ASSERT_EQ(store_end_session(s).status, STORE_OK);
}

std::vector<std::string> outputs_of(const std::vector<taker> &takers) {
  std::vector<std::string> outputs;
  for (const taker &t : takers) outputs.push_back(t.output);
  return outputs;
}

TEST_P(store_test, TakersAtOnceGetEveryNumberOnce) {
  const int TAKERS = 8, EACH = 100, NUMBERS = TAKERS * EACH;
  store_handle s = open_store(NUMBERS);
  ASSERT_TRUE(s);
  std::vector<taker> takers(TAKERS);
  for (int k = 0; k < TAKERS; k++)
    start(takers[k], {url, "t" + std::to_string(k), std::to_string(EACH), scratch.path + "/t" + std::to_string(k),
                      std::to_string(k + 1)});
  wait_all(takers);
  for (const taker &t : takers) EXPECT_EQ(t.status, 0) << t.output;
  check_accounting(*s, outputs_of(takers), 0, NUMBERS);
  store_counts c;
  ASSERT_EQ(store_count(*s, &c).status, STORE_OK);
  EXPECT_EQ(c.records, TAKERS * EACH);
}

TEST_P(store_test, AKillInTheMiddleOfATransactionLeavesNothingOfIt) {
  store_handle s = open_store(3);
  ASSERT_TRUE(s);
  std::vector<taker> takers(1);
  start(takers[0], {url, "holder", "hold"});
  // Also ends if the taker stops, so a failed start is reported by the check below without waiting
  // out the five minutes.
  pump_until(takers, [&] { return takers[0].output.find("holding") != std::string::npos || !takers[0].running(); });
  ASSERT_NE(takers[0].output.find("holding 1000"), std::string::npos) << takers[0].output;
  kill(takers[0].pid, SIGKILL);
  wait_all(takers);
  // Nothing of it committed; its lock (SQLite's write lock, PostgreSQL's row lock) gone with
  // it, so that the next transaction goes through; its reservation taken back.
  take_back_the_rest(*s);
  store_counts c;
  ASSERT_EQ(store_count(*s, &c).status, STORE_OK);
  EXPECT_EQ(c.records, 0);
  EXPECT_EQ(c.used, 0);
  // Number 1000 does not become free again: its reservation ends as taken, while the killed
  // transaction leaves neither a record nor a used number.
  EXPECT_EQ(c.taken, 1);
  EXPECT_EQ(raw_value(*s, "SELECT state FROM serial_numbers WHERE value = '1000'"), "taken");
}

// A run that keeps finding every free number being taken gives up after a bounded number of
// attempts, saying so, and takes one once the way is clear.
TEST(store_server, ConflictsAreRetriedABoundedNumberOfTimes) {
  postgres_server &server = test_server();
  ASSERT_TRUE(server.running()) << server.failure();
  std::string url = server.create_database("conflicts_" + std::to_string(getpid()));
  store_handle s;
  ASSERT_EQ(store_open(url, STORE_USE, "store_test", &s).status, STORE_OK);
  number_series series = {.start = 1, .count = 2, .address = 0x3ff0, .words = 1, .raw = false};
  store_load_counts loaded;
  ASSERT_EQ(store_generate(*s, series, &loaded).status, STORE_OK);
  std::vector<taker> takers(1);
  start(takers[0], {url, "locker", "lock"});
  pump_until(takers, [&] { return takers[0].output.find("locking") != std::string::npos || !takers[0].running(); });
  ASSERT_EQ(takers[0].output, "locking 2\n");
  store_session session;
  ASSERT_EQ(store_begin_session(*s, "bench1", &session).status, STORE_OK);
  store_number n;
  store_result busy = store_reserve(*s, store_new_run(session, 1, 1), nullptr, &n);
  EXPECT_EQ(busy.status, STORE_BUSY);
  EXPECT_NE(busy.message.find("after 10 attempts"), std::string::npos) << busy.message;
  kill(takers[0].pid, SIGKILL);
  wait_all(takers);
  // Its locks go with its connection, once the server has seen the connection end.
  store_counts c;
  // One running session is this test's own, so the wait ends at a count of 1 and not 0.
  for (int tries = 0; tries < 1000 && store_count(*s, &c).ok() && c.sessions_running > 1; tries++) usleep(10000);
  store_result reserved = store_reserve(*s, store_new_run(session, 1, 1), nullptr, &n);
  EXPECT_EQ(reserved.status, STORE_OK) << reserved.message;
  EXPECT_EQ(n.value, "1");
}

TEST_P(store_test, StationsKilledAtRandomLoseNoRecordAndGiveNoNumberTwice) {
  const int TAKERS = 6, EACH = 60, NUMBERS = TAKERS * EACH, KILLS = 12;
  store_handle s = open_store(NUMBERS);
  ASSERT_TRUE(s);
  std::vector<taker> takers(TAKERS);
  std::vector<std::string> outputs;
  for (int k = 0; k < TAKERS; k++) {
    takers[k].station = "s" + std::to_string(k);
    takers[k].left = EACH;
  }
  auto launch = [&](taker &t, unsigned seed) {
    start(t, {url, t.station, std::to_string(t.left), scratch.path + "/" + t.station, std::to_string(seed)});
  };
  for (int k = 0; k < TAKERS; k++) launch(takers[k], static_cast<unsigned>(k + 1));
  // Where each kill lands is the machine's to decide; what must hold holds wherever it lands.
  std::mt19937 random(36);
  int kills = 0;
  while (kills < KILLS) {
    taker &victim = takers[random() % TAKERS];
    // The draw may hit a station that is done. Another is then drawn, unless none is running any
    // more, in which case the test goes on with fewer than 12 kills.
    if (!victim.running()) {
      pump(takers, 1);
      bool any = false;
      for (const taker &t : takers) any = any || t.running();
      if (!any) break;
      continue;
    }
    // Lets the victim finish 1 to 4 more runs first: with 10 lines so far the target is 11 to 14.
    int target = finish_lines(victim.output) + 1 + static_cast<int>(random() % 4);
    pump_until(takers, [&] { return !victim.running() || finish_lines(victim.output) >= target; });
    usleep(random() % 3000);
    // Tested again because the wait above also ends when the victim does, and its pid is then -1.
    if (!victim.running()) continue;
    kill(victim.pid, SIGKILL);
    kills++;
    pump_until(takers, [&] { return !victim.running(); });
    // Takes off only the finishes of this launch. The output is saved and cleared below, so the
    // next launch counts from zero.
    victim.left -= finish_lines(victim.output);
    outputs.push_back(victim.output);
    victim.output.clear();
    if (victim.left > 0) launch(victim, static_cast<unsigned>(100 + kills));
  }
  wait_all(takers);
  // A station killed with nothing left to do is not started again, so its last status is that of
  // the kill.
  for (const taker &t : takers) {
    EXPECT_TRUE(t.status == 0 || WIFSIGNALED(t.status)) << t.output;
    outputs.push_back(t.output);
  }
  take_back_the_rest(*s);
  check_accounting(*s, outputs, kills, NUMBERS);
  RecordProperty("kills", kills);
}

TEST(store_server, TakersRideOutTheServerStoppedAndStartedAndLoseNothing) {
  scratch_dir scratch;
  postgres_server &server = test_server();
  ASSERT_TRUE(server.running()) << server.failure();
  std::string url = server.create_database("restarts_" + std::to_string(getpid()));
  const int TAKERS = 4, EACH = 150, NUMBERS = TAKERS * EACH;
  store_handle s;
  ASSERT_EQ(store_open(url, STORE_USE, "store_test", &s).status, STORE_OK);
  number_series series = {.start = 1000, .count = NUMBERS, .address = 0x3ff0, .words = 4, .raw = false};
  store_load_counts loaded;
  ASSERT_EQ(store_generate(*s, series, &loaded).status, STORE_OK);
  // Closes the test's own connection before the server is stopped; the store is opened again once
  // the takers are done.
  s.reset();
  std::vector<taker> takers(TAKERS);
  for (int k = 0; k < TAKERS; k++)
    start(takers[k], {url, "r" + std::to_string(k), std::to_string(EACH), scratch.path + "/r" + std::to_string(k),
                      std::to_string(k + 7)});
  auto finished = [&] {
    int n = 0;
    for (const taker &t : takers) n += finish_lines(t.output);
    return n;
  };
  int restarts = 0;
  for (int threshold : {120, 300}) {
    pump_until(takers, [&] { return finished() >= threshold; });
    // The second time as a crash leaves it: the server recovers what it committed.
    std::vector<size_t> before;
    // Notes where each output ended before the stop. The search for "waiting" starts there, so a
    // line from the first stop cannot pass for the second.
    for (const taker &t : takers) before.push_back(t.output.size());
    server.stop(restarts == 1);
    restarts++;
    // Down until every taker still going has found it so.
    pump_until(takers, [&] {
      for (int k = 0; k < TAKERS; k++)
        if (takers[k].running() && takers[k].output.find("waiting", before[k]) == std::string::npos) return false;
      return true;
    });
    ASSERT_TRUE(server.start()) << server.failure();
  }
  wait_all(takers);
  for (const taker &t : takers) EXPECT_EQ(t.status, 0) << t.output;
  for (int k = 0; k < TAKERS; k++) EXPECT_EQ(read_file(scratch.path + "/r" + std::to_string(k)), "");
  ASSERT_EQ(store_open(url, STORE_USE, "store_test", &s).status, STORE_OK);
  take_back_the_rest(*s);
  check_accounting(*s, outputs_of(takers), 0, NUMBERS);
  store_counts c;
  ASSERT_EQ(store_count(*s, &c).status, STORE_OK);
  EXPECT_EQ(c.records, TAKERS * EACH);
  RecordProperty("restarts", restarts);
}

}  // namespace
