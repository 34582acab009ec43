// storor end to end on a SQLite store: a store made, numbers loaded and generated, counted,
// records exported as written, a station's numbers released; and each refusal's status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "production/store_internal.h"
#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

tool_result storor(const std::vector<std::string> &args) { return run_tool(hardware_tool("storor"), args); }

TEST(storor, MakesAStoreFillsItCountsItAndGivesItsRecordsBack) {
  scratch_dir scratch;
  std::string store = "sqlite:" + scratch.path + "/line.db", file = scratch.path + "/parts.num";
  write_file_bytes(file, word_record(0x3ff0, {0xB601, 0xB600}) + word_record(0x3ff0, {0xB602, 0xB600}));
  const struct {
    std::vector<std::string> args;
    std::string out;
  } steps[] = {
      {{"version", store}, store + ": no store's schema yet ('storor init' makes version 1)\n"},
      {{"init", store}, store + ": schema version 1, made now\n"},
      {{"init", store}, store + ": schema version 1\n"},
      {{"load", store, file},
       "2 serial numbers loaded from " + file + " into " + store + "\n" + file +
           " marks them used now: the store gives them to the parts\n"},
      {{"load", store, file},
       "0 serial numbers loaded from " + file + " into " + store + " (2 marked used in the file: not loaded)\n"},
      {{"generate", store, "1", "3", "0x3ff0", "2"},
       "1 serial number from 1 generated in " + store + ": 2 retlw words each from address 0x3ff0" +
           " (2 in the store already: not loaded)\n"},
      {{"status", store}, "serial numbers: 3 free, 0 reserved, 0 taken, 0 used, 0 spent\nrecords: 0\nstations running: 0\n"},
  };
  for (const auto &step : steps) {
    tool_result r = storor(step.args);
    EXPECT_EQ(r.status, 0) << step.args[0] << r.err;
    EXPECT_EQ(r.out, step.out) << step.args[0];
  }

  // A station that took two numbers, finished one and was killed with the other kept.
  {
    store_handle s;
    ASSERT_TRUE(store_open(store, STORE_USE, "storor_test", &s).ok());
    store_session session;
    ASSERT_TRUE(store_begin_session(*s, "bench1", &session).ok());
    for (int port = 1; port <= 2; port++) {
      store_run run = store_new_run(session, port, 1);
      store_number n;
      ASSERT_TRUE(store_reserve(*s, run, nullptr, &n).ok());
      store_finish f{.run = run, .record_line = "{\"port\":" + std::to_string(port) + ",\"outcome\":\"caf\\u00e9\"}",
                     .verdict = port == 1 ? VERDICT_USED : VERDICT_KEPT, .has_number = true, .words = n.words};
      store_fate fate;
      ASSERT_TRUE(store_finish_run(*s, f, &fate).ok());
    }
  }
  tool_result r = storor({"export", store});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"port\":1,\"outcome\":\"caf\\u00e9\"}\n{\"port\":2,\"outcome\":\"caf\\u00e9\"}\n");
  // An export whose standard output takes nothing says so and ends with its own status.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(full, 1);
    dup2(err[1], 2);
    execl(hardware_tool("storor").c_str(), "storor", "export", store.c_str(), nullptr);
    _exit(127);
  }
  close(full);
  close(err[1]);
  char said[256] = "";
  ssize_t got = read(err[0], said, sizeof said - 1);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_NE(std::string(said, got > 0 ? static_cast<size_t>(got) : 0).find("No space left on device"), std::string::npos);
  r = storor({"release", store, "--station=bench1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 serial number taken by station bench1 released: free for the next parts\n");
  r = storor({"status", store});
  EXPECT_EQ(r.out, "serial numbers: 2 free, 0 reserved, 0 taken, 1 used, 0 spent\nrecords: 2\nstations running: 0\n");
}

TEST(storor, EachRefusalHasItsStatusAndSaysWhy) {
  scratch_dir scratch;
  std::string store = "sqlite:" + scratch.path + "/line.db", newer = "sqlite:" + scratch.path + "/newer.db";
  ASSERT_EQ(storor({"init", store}).status, 0);
  ASSERT_EQ(storor({"init", newer}).status, 0);
  {
    store_handle s;
    ASSERT_TRUE(store_open(newer, STORE_USE, "storor_test", &s).ok());
    ASSERT_TRUE(store_transaction(*s, [](db_connection &db) {
                  return db.run("UPDATE store_schema SET version = 9", {});
                }).ok());
  }
  write_file_bytes(scratch.path + "/bad.num", ":0400000012\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;  // on standard output for a command line refused, else on standard error
  } cases[] = {
      {{"init"}, 1, "Error - usage is"},
      {{"frob", store}, 1, "Error - no command 'frob'"},
      {{"release", store}, 1, "release needs --station=NAME"},
      {{"status", store, "--spend"}, 1, "go with release alone"},
      {{"generate", store, "1", "1", "0", "1", "RETLW"}, 1, "argument 8 must be RAW or absent"},
      {{"status", "postgresql://pic17:secret@localhost/line"}, 2, "process list"},
      {{"status", "host=" + scratch.path + " dbname=line"}, 2, scratch.path},
      {{"status", newer}, 3, "newer than this program's"},
      {{"load", store, scratch.path + "/bad.num"}, 4, "line 1"},
      {{"load", store, scratch.path + "/none.num"}, 4, "No such file or directory"},
  };
  for (const auto &c : cases) {
    tool_result r = storor(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.out << r.err;
    EXPECT_NE((c.status == 1 ? r.out : r.err).find(c.says), std::string::npos) << c.args[0] << r.out << r.err;
  }
  tool_result version = storor({"version", newer});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, newer + ": schema version 9 (newer than this storor's, 1)\n");

  // A station still running keeps its numbers.
  store_handle s;
  ASSERT_TRUE(store_open(store, STORE_USE, "storor_test", &s).ok());
  store_session session;
  ASSERT_TRUE(store_begin_session(*s, "bench1", &session).ok());
  tool_result r = storor({"release", store, "--station=bench1", "--spend"});
  EXPECT_EQ(r.status, 6);
  EXPECT_NE(r.err.find("station bench1 is running"), std::string::npos) << r.err;
}

}  // namespace
