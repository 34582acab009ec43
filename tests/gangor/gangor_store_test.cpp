// gangor on a store (--store) end to end, three virtual PIC17C752s under strict: each part's
// number from the store and every record into it; a part stopped on the way finished with its
// own number; a used part refused as a duplicate; ports held back without a number; what is
// refused before any run; a gangor killed mid-tray; the server lost mid-tray.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/gangor/line_bench.h"
#include "tests/support/device_check_counts.h"
#include "tests/support/postgres_server.h"
#include "tests/support/sim_log.h"

namespace {

tool_result gangor(const line_bench &b, const std::vector<std::string> &args,
                   const std::vector<std::string> &faults = {"", "", ""}) {
  tool_options options;
  options.env = b.env(faults);
  std::vector<std::string> words = {"--store=" + b.url};
  words.insert(words.end(), args.begin(), args.end());
  words.insert(words.end(), {b.program, "1,2,3", "0"});
  return run_tool(sim_tool("gangor"), words, options);
}

std::vector<std::string> chips_of(const line_bench &b) { return {b.chip(1), b.chip(2), b.chip(3)}; }

void expect_agreement(const line_bench &b, const std::vector<std::string> &chips, int verified) {
  line_agreement a = check_agreement(b.url, chips, read_file(b.program), true);
  EXPECT_EQ(a.verified, verified);
  EXPECT_EQ(a.used, verified);
  for (const std::string &m : a.mismatches) ADD_FAILURE() << m;
}

// The chip files of the station's sockets moved aside, as parts taken out of them.
std::vector<std::string> take_out(const line_bench &b, const std::string &tray, const std::vector<int> &ports = {1, 2, 3}) {
  std::vector<std::string> parts;
  for (int lpt : ports) {
    std::string part = b.dir + "/" + tray + "-" + std::to_string(lpt) + ".hex";
    EXPECT_EQ(rename(b.chip(lpt).c_str(), part.c_str()), 0);
    parts.push_back(part);
  }
  return parts;
}

std::vector<std::string> run_files(const line_bench &b) {
  std::vector<std::string> found;
  std::string base = b.state + "/pic17-programmer";
  DIR *top = opendir(base.c_str());
  while (struct dirent *store = top != nullptr ? readdir(top) : nullptr) {
    if (strncmp(store->d_name, "store-", 6) != 0) continue;
    std::string dir = base + "/" + store->d_name;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = d != nullptr ? readdir(d) : nullptr)
      if (strncmp(e->d_name, "run-", 4) == 0) found.push_back(dir + "/" + e->d_name);
    if (d != nullptr) closedir(d);
  }
  if (top != nullptr) closedir(top);
  return found;
}

TEST(GangorStore, EachPartGetsItsNumberFromTheStoreAndEveryRecordGoesIntoIt) {
  const struct {
    const char *name;
    std::vector<std::string> options;
    const char *failed_state;
  } cases[] = {
      {"a failed part's number for the next part", {}, "free"},
      {"a failed part's number spent", {"--serial-spend-failed"}, "spent"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    line_bench b;
    b.generate(1000, 10);
    std::vector<std::string> args = c.options;
    args.push_back("--record=" + b.records);
    tool_result r = gangor(b, args, {"", "hard=1:30", ""});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(outcome_of_port(r.out, 2), "rejected") << r.out;
    for (int lpt : {1, 3}) {
      EXPECT_EQ(outcome_of_port(r.out, lpt), "programmed") << r.out;
      expect_clean_sim_log(read_file(b.log(lpt)));
    }
    store_counts counts = b.counts();
    EXPECT_EQ(counts.used, 2);
    EXPECT_EQ(counts.reserved + counts.taken, 0);
    EXPECT_EQ(counts.records, 3);
    std::string failed = line_of_port(r.out, 2);
    std::string number = failed.substr(failed.find(", serial ") + 9, 4);
    EXPECT_EQ(b.value("SELECT state FROM serial_numbers WHERE value = '" + number + "'"), c.failed_state) << failed;
    // The record file as well, the same lines as the store's.
    std::vector<std::string> file = lines_of(read_file(b.records)), stored;
    store_handle s = b.open();
    ASSERT_EQ(store_export_records(*s, [&stored](const std::string &line) {
                stored.push_back(line);
                return true;
              }).status,
              STORE_OK);
    std::sort(file.begin(), file.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(file, stored);
    line_agreement a = check_agreement(b.url, {b.chip(1), b.chip(3)}, read_file(b.program), true);
    EXPECT_EQ(a.verified, 2);
    for (const std::string &m : a.mismatches) ADD_FAILURE() << m;
    EXPECT_TRUE(run_files(b).empty()) << "every record is in the store";
  }
}

// A run killed once its part holds the start of its number (kill=N: SIGKILL, no record of
// its own): the number stays taken; the part, run again, is finished with it, and the number
// the second run was given goes back for the next part.
TEST(GangorStore, APartStoppedOnTheWayIsFinishedWithItsOwnNumber) {
  line_bench b;
  b.generate(1000, 10);
  tool_result killed = gangor(b, {}, {"kill=8216", "", ""});
  EXPECT_EQ(killed.status, 6) << killed.out << killed.err;
  std::string line = line_of_port(killed.out, 1);
  EXPECT_NE(line.find(" (taken): interrupted: ended by SIGKILL without a record of its own"), std::string::npos)
      << line;
  std::string number = line.substr(line.find(", serial ") + 9, 4);
  EXPECT_EQ(b.value("SELECT state FROM serial_numbers WHERE value = '" + number + "'"), "taken");
  std::vector<std::string> parts = take_out(b, "first", {2, 3});

  tool_result again = gangor(b, {});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.err.find("LPT1: Serial number " + number + " from /dev/fd/"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("which the part holds already from a run that did not finish: it keeps this number"),
            std::string::npos)
      << again.err;
  EXPECT_NE(line_of_port(again.out, 1).find(", serial " + number + ": programmed"), std::string::npos) << again.out;
  store_counts counts = b.counts();
  EXPECT_EQ(counts.used, 5) << "the killed part's and four new ones";
  EXPECT_EQ(counts.taken + counts.reserved, 0);
  EXPECT_EQ(counts.free, 5) << "the number the resumed part's run was given, free again";
  EXPECT_EQ(counts.records, 6);
  parts.insert(parts.end(), {b.chip(1), b.chip(2), b.chip(3)});
  expect_agreement(b, parts, 5);
}

// A part programmed before and put in again would take a smaller number's words over its own
// by clearing bits (1001's 0xb6e9 becomes 1000's 0xb6e8): the run is told the used numbers
// its words could be programmed over, and refuses the part as a duplicate, untouched.
TEST(GangorStore, AUsedPartPutBackIsRefusedAsADuplicate) {
  line_bench b;
  std::string numbers = b.dir + "/descending.num";
  auto record_of = [](uint64_t n) {
    std::vector<uint16_t> w = line_number(n).words;
    return word_record(LINE_SERIAL_ADDRESS, std::vector<unsigned>(w.begin(), w.end()));
  };
  write_file_bytes(numbers, record_of(1001) + record_of(1000));
  {
    store_handle s = b.open();
    store_load_counts loaded;
    ASSERT_EQ(store_load_file(*s, numbers.c_str(), &loaded).status, STORE_OK);
  }
  tool_options options;
  options.env = b.env();
  std::vector<std::string> one = {"--store=" + b.url, b.program, "1", "0"};
  tool_result first = run_tool(sim_tool("gangor"), one, options);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find(", serial 1001: programmed"), std::string::npos) << first.out;
  std::string programmed = read_file(b.chip(1));

  tool_result again = run_tool(sim_tool("gangor"), one, options);
  EXPECT_EQ(again.status, 1) << again.out << again.err;
  EXPECT_NE(again.out.find("rejected (status 27): The device holds serial number 1001"), std::string::npos)
      << again.out;
  EXPECT_EQ(read_file(b.chip(1)), programmed) << "untouched";
  EXPECT_EQ(b.value("SELECT state FROM serial_numbers WHERE value = '1000'"), "free");
  EXPECT_EQ(b.counts().records, 2);
  expect_agreement(b, {b.chip(1)}, 1);
}

// Fewer numbers than ports: the port left without one is not started (untouched, a set-up to
// mend), and its record says why.
TEST(GangorStore, APortWithoutANumberIsNotStarted) {
  line_bench b;
  b.generate(1000, 2);
  tool_result r = gangor(b, {});
  EXPECT_EQ(r.status, 7) << r.out << r.err;
  int untouched = 0;
  for (int lpt = 1; lpt <= 3; lpt++) {
    if (outcome_of_port(r.out, lpt) != "untouched") continue;
    untouched++;
    EXPECT_NE(line_of_port(r.out, lpt).find(": untouched: not started: no free serial number left in " +
                                            b.url + ": 2 reserved"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(file_exists(b.chip(lpt))) << "no run reached its programmer";
  }
  EXPECT_EQ(untouched, 1) << r.out;
  EXPECT_EQ(b.counts().records, 3);
  EXPECT_EQ(b.value("SELECT count(*) FROM run_records WHERE status = 25"), "1");
}

// Refused before any port is taken: no chip made, no record, each with its status.
TEST(GangorStore, WhatIsRefusedBeforeAnyRun) {
  scratch_dir other;
  chmod(other.path.c_str(), 0777);
  const struct {
    const char *name;
    std::function<std::vector<std::string>(const line_bench &)> args;
    std::string state;  // the station's files, if not the bench's own
    int status;
    std::string said;
  } cases[] = {
      {"two sources of numbers",
       [](const line_bench &b) { return std::vector<std::string>{"--store=" + b.url, "--serial=" + b.numbers}; },
       "", 4, "Error - --store and --serial are two sources of serial numbers: give one"},
      {"no server there",
       [](const line_bench &b) { return std::vector<std::string>{"--store=host=" + b.dir + "/no-server dbname=line"}; },
       "", 9, "Error - the store is out of reach: host="},
      {"a password on the command line",
       [](const line_bench &b) { return std::vector<std::string>{"--store=host=" + b.dir + " password=x dbname=line"}; },
       "", 10, "Error - cannot use the store: a password in the store's URL would show in the process list"},
      {"no store", [](const line_bench &) { return std::vector<std::string>{"--store=runs.db"}; }, "", 10,
       "Error - cannot use the store: not a store: give sqlite:PATH"},
      {"station files others may write",
       [](const line_bench &b) { return std::vector<std::string>{"--store=" + b.url}; },
       other.path, 10, "Error - cannot keep this station's files for the store: "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    line_bench b;
    b.generate(1000, 3);
    if (!c.state.empty()) b.state = c.state;
    tool_options options;
    options.env = b.env();
    std::vector<std::string> args = c.args(b);
    args.insert(args.end(), {b.program, "1,2,3", "0"});
    tool_result r = run_tool(sim_tool("gangor"), args, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("LPT"), std::string::npos) << r.out;
    for (int lpt = 1; lpt <= 3; lpt++) EXPECT_FALSE(file_exists(b.chip(lpt))) << "no port taken";
    EXPECT_EQ(b.counts().records, 0);
  }
}

// gangor killed outright while its runs program: they stop as on SIGTERM and each writes its
// record into its file among the station's; the next gangor on the store stores them, and
// the parts, run again, are finished with their own numbers.
// A job names its store as it names its files (a SQLite file beside it) and says where its
// firmware reads the number: the store's numbers for any other place are never given out.
TEST(GangorStore, AJobTakesItsNumbersFromItsStoreWhereItsFirmwareReadsThem) {
  line_bench b;
  {
    // Another product's numbers, at 0x1fe0, come first in the store.
    store_handle s = b.open();
    ASSERT_TRUE(s);
    number_series other = {.start = 1, .count = 10, .address = 0x1fe0, .words = LINE_SERIAL_WORDS, .raw = false};
    store_load_counts loaded;
    ASSERT_EQ(store_generate(*s, other, &loaded).status, STORE_OK);
  }
  b.generate(1000, 10);
  auto write_job = [&b](const std::string &address) {
    write_file_bytes(b.dir + "/job.toml", "product = \"line-7\"\nhex = \"program.hex\"\npart = \"PIC17C752\"\n"
                                          "config = false\nports = [1, 2, 3]\nrecord = \"runs.json\"\n"
                                          "store = \"sqlite:line.db\"\n[serial]\naddress = " + address +
                                          "\nwords = 4\n");
  };
  tool_options options;
  options.env = b.env();
  options.cwd = "/";  // the job's paths are its directory's
  write_job("0x1ff0");
  tool_result check = run_tool(sim_tool("gangor"), {"--job=" + b.dir + "/job.toml", "--check"}, options);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("Serial numbers: from the store sqlite:" + b.dir + "/line.db, 4 words at 0x1ff0\n"),
            std::string::npos)
      << check.out;
  tool_result tray = run_tool(sim_tool("gangor"), {"--job=" + b.dir + "/job.toml"}, options);
  EXPECT_EQ(tray.status, 0) << tray.out << tray.err;
  store_counts after = b.counts();
  EXPECT_EQ(after.used, 3);
  EXPECT_EQ(after.free, 17);
  EXPECT_EQ(after.records, 3);
  expect_agreement(b, chips_of(b), 3);
  take_out(b, "first");

  // None at the job's address: every part is left untouched.
  write_job("0x1fd0");
  tool_result none = run_tool(sim_tool("gangor"), {"--job=" + b.dir + "/job.toml"}, options);
  EXPECT_EQ(none.status, 7) << none.out << none.err;
  EXPECT_EQ(b.counts().used, 3);
  EXPECT_EQ(b.counts().free, 17);
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_FALSE(file_exists(b.chip(lpt)));
}

TEST(GangorStore, AGangorKilledMidTrayLeavesItsRunsRecordsToTheNextStart) {
  line_bench b(line_program(400));
  b.generate(1000, 10);
  // Each run stops itself (its virtual programmer's kill=N:19) a few words into its
  // programming pass, so that gangor dies with every run mid-pass however slow the machine.
  const std::string held = "kill=" + std::to_string(check_increments(WORDS_OF_752) + 8) + ":" + std::to_string(SIGSTOP);
  tool_session tray(sim_tool("gangor"), {"--store=" + b.url, b.program, "1,2,3", "0"},
                    tool_environment(b.env({held, held, held})), false);
  std::vector<pid_t> runs;
  ASSERT_TRUE(eventually([&] {
    runs = stopped_gang_children(tray.pid());
    return runs.size() == 3;
  }));
  tray.send_signal(SIGKILL);
  tray.finish();
  // Its death reaches each run as a SIGTERM, taken once the run goes on.
  for (int run : runs) kill(run, SIGCONT);
  ASSERT_TRUE(eventually([&b] { return chip_free(b.chip(1)) && chip_free(b.chip(2)) && chip_free(b.chip(3)); }));
  EXPECT_EQ(run_files(b).size(), 3u);
  EXPECT_EQ(b.counts().records, 0);

  tool_result again = gangor(b, {});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  for (int lpt = 1; lpt <= 3; lpt++)
    EXPECT_NE(again.err.find("LPT" + std::to_string(lpt) + "'s run "), std::string::npos) << again.err;
  EXPECT_NE(again.err.find(" of an earlier gangor, which ended after it: its record stored ("), std::string::npos)
      << again.err;
  EXPECT_TRUE(run_files(b).empty());
  EXPECT_EQ(b.counts().records, 6);
  EXPECT_EQ(b.counts().reserved, 0);
  expect_agreement(b, chips_of(b), 3);
}

// The server goes while the runs program: their finishes are kept on the station's disk, a
// gangor started while it is away starts nothing (status 9), and the next one once it answers
// writes them into the store first.
TEST(GangorStore, FinishesMadeWhileTheServerIsAwayAreKeptUntilItAnswers) {
  postgres_server server;
  ASSERT_TRUE(server.running()) << server.failure();
  line_bench b(line_program(), server.create_database("line"));
  ASSERT_EQ(server.failure(), "");
  b.generate(1000, 10);
  tool_session tray(sim_tool("gangor"), {"--store=" + b.url, b.program, "1,2,3", "0"}, tool_environment(b.env()), false);
  // gangor held while its three runs go to their ends: they finish with the server away.
  ASSERT_TRUE(eventually([&tray] { return gang_children(tray.pid()).size() == 3; }));
  tray.send_signal(SIGSTOP);
  ASSERT_TRUE(eventually([&b] {
    std::vector<std::string> files = run_files(b);
    return files.size() == 3 && std::all_of(files.begin(), files.end(), [](const std::string &f) {
             return read_file(f).find('\n') != std::string::npos;
           });
  }));
  server.stop();
  tray.send_signal(SIGCONT);
  tool_result held = tray.finish();
  EXPECT_EQ(held.status, 0) << held.out << held.err;
  for (int lpt = 1; lpt <= 3; lpt++)
    EXPECT_NE(held.err.find("LPT" + std::to_string(lpt) + ": the store did not answer: the record and what became of "
                            "its number are kept in " + b.state + "/pic17-programmer/store-"),
              std::string::npos)
        << held.err;
  std::vector<std::string> parts = take_out(b, "first");

  tool_result away = gangor(b, {});
  EXPECT_EQ(away.status, 9) << away.out << away.err;
  EXPECT_NE(away.err.find("Error - the store is out of reach: "), std::string::npos) << away.err;
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_FALSE(file_exists(b.chip(lpt)));

  ASSERT_TRUE(server.start()) << server.failure();
  tool_result back = gangor(b, {});
  EXPECT_EQ(back.status, 0) << back.out << back.err;
  EXPECT_NE(back.err.find("3 runs' records this station kept while the store was out of reach now in the store"),
            std::string::npos)
      << back.err;
  EXPECT_EQ(b.counts().records, 6);
  parts.insert(parts.end(), {b.chip(1), b.chip(2), b.chip(3)});
  expect_agreement(b, parts, 6);
}

}  // namespace
