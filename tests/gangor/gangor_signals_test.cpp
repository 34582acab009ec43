// gangor and the signals that end processes: each terminating signal passed on to every run,
// which switches its supply off and writes its record, before gangor ends by it; a gangor
// killed outright stops every run as SIGTERM would; a run killed outright gets its record
// from gangor; a tray interrupted is finished when run again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "production/record_fields.h"
#include "tests/gangor/gang_bench.h"
#include "tests/support/device_check_counts.h"
#include "tests/support/sim_log.h"

namespace {

// 4096 words: a programming pass long enough to be held in.
std::string long_program() {
  std::string file;
  for (unsigned first = 0; first < 0x1000; first += 8)
    file += word_record(first, {0xA000 | first, 0xA001, 0xA002, 0xA003, 0xA004, 0xA005, 0xA006, 0xA007});
  return file + HEX_EOF;
}

// Each run stops itself (SIGSTOP, its virtual programmer's kill=N:19) early in its programming
// pass, so that a signal meets every run mid-pass however slowly the machine runs them.
const std::vector<std::string> HELD_IN_PROGRAMMING(3, "kill=" + std::to_string(check_increments() + 64) + ":" +
                                                          std::to_string(SIGSTOP));

// The runs of `gangor` that stand stopped (SIGSTOP), once `count` of them do: a state waited for.
std::vector<pid_t> stopped_children_of(pid_t gangor, size_t count, int seconds) {
  std::vector<pid_t> stopped;
  eventually([&] {
    stopped = stopped_gang_children(gangor);
    return stopped.size() >= count;
  }, seconds);
  return stopped;
}

pid_t stopped_child_of(pid_t parent, int seconds) {
  std::vector<pid_t> stopped = stopped_children_of(parent, 1, seconds);
  return stopped.empty() ? -1 : stopped[0];
}

// Until every port's run holds in its programming pass; the runs it found.
std::vector<pid_t> wait_for_every_run_held(pid_t gangor) {
  std::vector<pid_t> held = stopped_children_of(gangor, 3, 120);
  EXPECT_EQ(held.size(), 3u) << "a run did not reach its programming pass";
  return held;
}

void go_on(const std::vector<pid_t> &runs) {
  for (pid_t run : runs) kill(run, SIGCONT);
}

// Every run has ended with its supply off, and its chip is free for the next tool.
void expect_every_run_stopped(const gang_bench &b) {
  for (int lpt = 1; lpt <= 3; lpt++) {
    SCOPED_TRACE(lpt);
    EXPECT_NE(read_file(b.log(lpt)).find("PIC17SIM summary: supply off"), std::string::npos);
    tool_options options;
    options.env = b.env(PORTS);
    EXPECT_EQ(run_tool(sim_tool("probor"), {"id", std::to_string(lpt), "0"}, options).status, 0);
  }
}

struct named_signal {
  int sig;
  const char *name;
};

void PrintTo(const named_signal &s, std::ostream *os) { *os << s.name; }

class terminating_signal : public testing::TestWithParam<named_signal> {};

TEST_P(terminating_signal, stops_every_run_with_its_supply_off_and_then_gangor) {
  const named_signal &s = GetParam();
  gang_bench b(long_program());
  tool_session session(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "0"},
                       tool_environment(b.env("strict," + PORTS, HELD_IN_PROGRAMMING)), false);
  session.close_input();
  std::vector<pid_t> runs = wait_for_every_run_held(session.pid());
  session.send_signal(s.sig);
  go_on(runs);
  tool_result r = session.finish(60);
  EXPECT_EQ(r.signal, s.sig) << r.out << r.err;
  std::vector<std::string> records = lines_of(read_file(b.records));
  ASSERT_EQ(records.size(), 3u);
  for (const std::string &record : records)
    EXPECT_NE(record.find("\"status\":" + std::to_string(128 + s.sig) + ",\"message\":\"ended by " + s.name + "\""),
              std::string::npos)
        << record;
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_EQ(outcome_of_port(r.out, lpt), "interrupted") << r.out;
  expect_every_run_stopped(b);
}

INSTANTIATE_TEST_SUITE_P(gangor, terminating_signal,
                         testing::Values(named_signal{SIGINT, "SIGINT"}, named_signal{SIGTERM, "SIGTERM"},
                                         named_signal{SIGUSR1, "SIGUSR1"}, named_signal{SIGUSR2, "SIGUSR2"},
                                         named_signal{SIGALRM, "SIGALRM"}, named_signal{SIGPWR, "SIGPWR"},
                                         named_signal{SIGVTALRM, "SIGVTALRM"}),
                         [](const testing::TestParamInfo<named_signal> &p) { return std::string(p.param.name); });

// Signals 32 and 33, which the C library keeps from its own calls, are taken as the others:
// passed on (a stand-in etchor that ends by it) and gangor ends by it only once its run has.
TEST(GangorSignals, TakesTheSignalsTheCLibraryKeepsAsWell) {
  scratch_dir dir;
  std::string fake = dir.path + "/etchor", program = dir.path + "/program.hex", ready = dir.path + "/ready";
  write_file_bytes(fake, "#!/bin/sh\ntouch \"$READY\"\nexec sleep 60\n");
  chmod(fake.c_str(), 0755);
  write_file_bytes(program, word_record(0, {0x1234}) + HEX_EOF);
  for (int sig : {32, 33}) {
    SCOPED_TRACE(sig);
    unlink(ready.c_str());
    tool_session session(sim_tool("gangor"), {"--etchor=" + fake, program, "1", "0"}, tool_environment({"READY=" + ready}),
                         false);
    session.close_input();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!file_exists(ready) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session.send_signal(sig);
    tool_result r = session.finish(30);
    EXPECT_EQ(r.signal, sig) << r.out << r.err;
    EXPECT_EQ(line_of_port(r.out, 1), "LPT1: device not identified, checksum -, serial -: interrupted: ended by signal " +
                                          std::to_string(sig) + " without a record of its own")
        << r.out;
  }
}

// Takes in the orphans of the test's children (the runs of a gangor killed outright) and
// waits for all of them to end.
struct orphan_reaper {
  orphan_reaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~orphan_reaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  bool all_ended(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      pid_t ended = waitpid(-1, nullptr, WNOHANG);
      if (ended < 0) return true;
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// kill -9 gangor mid-tray: every run notices, switches its supply off and writes its own
// record as on SIGTERM, and nothing is left in TMPDIR.
TEST(GangorSignals, AGangorKilledOutrightStopsEveryRunAsSigtermWould) {
  gang_bench b(long_program());
  std::string tmp = b.dir + "/tmp";
  mkdir(tmp.c_str(), 0700);
  orphan_reaper reaper;
  std::vector<std::string> env = b.env("strict," + PORTS, HELD_IN_PROGRAMMING);
  env.push_back("TMPDIR=" + tmp);
  tool_session session(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "0"},
                       tool_environment(env), false);
  session.close_input();
  std::vector<pid_t> runs = wait_for_every_run_held(session.pid());
  session.send_signal(SIGKILL);
  EXPECT_EQ(session.finish(60).signal, SIGKILL);
  // Each run finds the front-end gone (its pipe closed) once it goes on.
  go_on(runs);
  ASSERT_TRUE(reaper.all_ended(60)) << "a run outlived gangor";
  std::vector<std::string> records = lines_of(read_file(b.records));
  ASSERT_EQ(records.size(), 3u);
  for (const std::string &record : records)
    EXPECT_NE(record.find("\"status\":143,\"message\":\"ended by SIGTERM\""), std::string::npos) << record;
  expect_every_run_stopped(b);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A run killed outright (the virtual programmer's kill=, a power cut) writes nothing: gangor
// records it in its place, with the serial number it had taken, which goes to the next part.
TEST(GangorSignals, ARunKilledOutrightIsRecordedByGangor) {
  gang_bench b;
  tool_options options;
  options.env = b.env("strict," + PORTS, {"", "kill=2", ""});
  tool_result r = run_tool(sim_tool("gangor"), {"--serial=" + b.numbers, "--record=" + b.records, b.program, "1,2,3", "0"},
                           options);
  EXPECT_EQ(r.status, 6) << "a part to run again: " << r.out << r.err;
  std::string line = line_of_port(r.out, 2);
  EXPECT_NE(line.find(" (left for the next part): interrupted: ended by SIGKILL without a record of its own"),
            std::string::npos)
      << line;
  std::vector<std::string> records = lines_of(read_file(b.records));
  ASSERT_EQ(records.size(), 3u);
  int by_gangor = 0;
  for (const std::string &record : records) {
    if (record.find("recorded by gangor") == std::string::npos) continue;
    by_gangor++;
    EXPECT_NE(record.find("\"port\":{\"lpt\":2,"), std::string::npos) << record;
    EXPECT_NE(record.find("\"status\":137,\"outcome\":\"interrupted\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"address\":\"0x0040\",\"words\":null,\"number\":"), std::string::npos) << record;
    EXPECT_NE(record.find("\"state\":\"left for the next part\""), std::string::npos) << record;
  }
  EXPECT_EQ(by_gangor, 1);
}

// A tray stopped in the middle, three ports under strict: a key on LPT1 once its number's
// first word is in, a SIGINT sent to LPT2's run once both are, and the operator's Ctrl-C
// reaching gangor while LPT3 verifies. Each part keeps its number taken; the same tray run
// again finishes every part with its own number, each number used once, and the records say
// so, port by port.
TEST(GangorSignals, ATrayInterruptedIsFinishedWithItsOwnNumbersWhenRunAgain) {
  gang_bench b;
  const int pass = check_increments();  // then words 0 to 2, the number's at 0x40 and 0x41
  tool_session session(sim_tool("gangor"), {"--serial=" + b.numbers, "--record=" + b.records, b.program, "1,2,3", "0"},
                       tool_environment(b.env("strict," + PORTS,
                                              {"key=" + std::to_string(pass + 4),
                                               "kill=" + std::to_string(pass + 5) + ":" + std::to_string(SIGINT),
                                               "kill=" + std::to_string(pass + 7) + ":" + std::to_string(SIGSTOP)})),
                       false);
  session.close_input();
  ASSERT_TRUE(session.wait_for_output("LPT1: ", 120) && session.wait_for_output("LPT2: ", 120)) << session.output();
  pid_t third = stopped_child_of(session.pid(), 120);
  ASSERT_GT(third, 0);
  session.send_signal(SIGINT);
  kill(third, SIGCONT);
  tool_result stopped = session.finish(120);
  EXPECT_EQ(stopped.signal, SIGINT) << stopped.out << stopped.err;
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_EQ(outcome_of_port(stopped.out, lpt), "interrupted") << stopped.out;
  const std::string taken = read_file(b.numbers);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), '!'), 3) << taken;

  tool_options options;
  options.env = b.env("strict," + PORTS);
  tool_result again = run_tool(sim_tool("gangor"), {"--serial=" + b.numbers, "--record=" + b.records, b.program,
                                                    "1,2,3", "0"},
                               options);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(lines_of(again.out).back(), "3 ports: 3 programmed; output in " + b.records + ".log");
  const std::string used = read_file(b.numbers);
  EXPECT_EQ(std::count(used.begin(), used.end(), ';'), 3) << used;

  // Port by port: interrupted with a number taken, then programmed with that number, resumed.
  std::map<int, std::vector<std::string>> told;
  for (const std::string &line : lines_of(read_file(b.records))) {
    char value[64];
    std::vector<std::string> story;
    for (const char *path : {"port.lpt", "outcome", "serial.number", "serial.state"}) {
      enum record_field_kind kind = record_field(line.c_str(), path, value, sizeof value);
      story.push_back(kind == FIELD_STRING || kind == FIELD_NUMBER ? value : "-");
    }
    const bool resumed = line.find("\"resumed\":true") != std::string::npos;
    told[std::stoi(story[0])].push_back(story[1] + " " + story[2] + " " + story[3] + (resumed ? " resumed" : ""));
  }
  std::set<unsigned> numbers;
  for (int lpt = 1; lpt <= 3; lpt++) {
    SCOPED_TRACE(lpt);
    ASSERT_EQ(told[lpt].size(), 2u);
    std::string number = told[lpt][0].substr(told[lpt][0].find(' ') + 1, 4);
    EXPECT_EQ(told[lpt][0], "interrupted " + number + " taken");
    EXPECT_EQ(told[lpt][1], "programmed " + number + " used resumed");
    std::map<unsigned, unsigned> part = hex_words(read_file(b.chip(lpt)));
    EXPECT_EQ(part[0x0040], 0xB600u | ((std::stoul(number) - 1000 + 0xE8) & 0xFF));
    EXPECT_EQ(part[0x0041], 0xB603u);
    numbers.insert(part[0x0040]);
    expect_clean_sim_log(read_file(b.log(lpt)));
  }
  EXPECT_EQ(numbers.size(), 3u) << "every number in one part";
}

}  // namespace
