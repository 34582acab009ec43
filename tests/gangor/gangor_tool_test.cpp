// gangor end to end on the virtual programmer: three ports at once under strict, each with a
// chip of its own (PIC17SIM_LPTn); what becomes of each part and what the exit status tells
// the tray; the serial numbers the ports share; the session log; records of an older etchor
// and runs with no record; what is refused before any run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/gangor/gang_bench.h"
#include "tests/support/device_check_counts.h"
#include "tests/support/sim_log.h"

namespace {

TEST(Gangor, ThreePortsUnderStrictOneFailingShareTheSerialNumbers) {
  gang_bench b;
  tool_options options;
  options.env = b.env("strict," + PORTS, {"", "hard=1:30", ""});
  tool_result r = run_tool(sim_tool("gangor"), {"--serial=" + b.numbers, "--record=" + b.records, b.program, "1,2,3", "0"},
                           options);
  EXPECT_EQ(r.status, 1) << "one part to set aside: " << r.out << r.err;
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[3], "3 ports: 2 programmed, 1 rejected (LPT2); output in " + b.records + ".log");
  std::set<std::string> serials;
  for (int lpt : {1, 3}) {
    std::string line = line_of_port(r.out, lpt);
    EXPECT_EQ(line.rfind("LPT" + std::to_string(lpt) + ": PIC17C766 revision 0x000, device checksum 0x", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 12), ": programmed") << line;
    serials.insert(line.substr(line.find("serial "), 12));
    expect_clean_sim_log(read_file(b.log(lpt)));
  }
  EXPECT_EQ(serials.size(), 2u) << "two parts, two numbers";
  EXPECT_NE(line_of_port(r.out, 2).find(", file checksum 0x"), std::string::npos) << "not the device's: it failed";
  EXPECT_NE(line_of_port(r.out, 2).find(" (left for the next part): rejected (status 2): Reprogram count loop exceeded "
                                        "( > 25 goes )"),
            std::string::npos)
      << line_of_port(r.out, 2);
  expect_clean_sim_log(read_file(b.log(2)));
  // Each run's own output on standard error, after its port.
  EXPECT_NE(r.err.find("LPT2: Program error at address 0x0001\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("LPT3: Device programmed correctly\n"), std::string::npos) << r.err;
  // Every port's record, written by the run itself.
  EXPECT_EQ(lines_of(read_file(b.records)).size(), 3u);

  // Two records marked, the failed part's left: it is the next part's.
  std::string numbers = read_file(b.numbers);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ';'), 2) << numbers;
  options.env = b.env(PORTS);
  tool_result again = run_tool(sim_tool("gangor"), {"--serial=" + b.numbers, b.program, "2", "0"}, options);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(lines_of(again.out).back(), "1 port: 1 programmed") << "no record file, no log";
  serials.insert(line_of_port(again.out, 2).substr(line_of_port(again.out, 2).find("serial "), 12));
  EXPECT_EQ(serials.size(), 3u) << again.out;
  numbers = read_file(b.numbers);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ';'), 3) << numbers;
}

// Each port's part is programmed, rejected (a word that never reads back right), refused
// untouched (no port there), or left to run again (an echo lost in the check's read); the
// status says the most pressing: a set-up to mend, then parts to run again, then how many to
// set aside.
TEST(Gangor, TheOutcomesOfThePortsDecideTheStatus) {
  const struct {
    const char *name;
    std::string ports;
    std::vector<std::string> faults;
    std::vector<std::string> outcomes;
    int status;
    std::string summary;
  } cases[] = {
      {"every part programmed", PORTS, {"", "", ""}, {"programmed", "programmed", "programmed"}, 0,
       "3 ports: 3 programmed"},
      {"two to set aside", PORTS, {"", "hard=1:30", "hard=1:30"}, {"programmed", "rejected", "rejected"}, 2,
       "3 ports: 1 programmed, 2 rejected (LPT2, LPT3)"},
      {"a link fault before a rejected part", PORTS, {"fail=40", "hard=1:30", ""},
       {"link-fault", "rejected", "programmed"}, 6, "3 ports: 1 programmed, 1 rejected (LPT2), 1 link-fault (LPT1)"},
      {"a missing port before all", "ports=0x378,0x278,0", {"fail=40", "hard=1:30", ""},
       {"link-fault", "rejected", "untouched"}, 7,
       "3 ports: 0 programmed, 1 rejected (LPT2), 1 untouched (LPT3), 1 link-fault (LPT1)"},
      // A lost identification read programs nothing; a verify read that lost its command is
      // the link's fault, not the part's.
      {"lost reads are never rejected parts", PORTS,
       {"fail=" + std::to_string(ID_READ), "fail=" + std::to_string(verify_reset(3) + 3), ""},
       {"link-fault", "link-fault", "programmed"}, 6, "3 ports: 1 programmed, 2 link-fault (LPT1, LPT2)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gang_bench b;
    tool_options options;
    options.env = b.env("strict," + c.ports, c.faults);
    tool_result r = run_tool(sim_tool("gangor"), {b.program, "1,2,3", "0"}, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (int lpt = 1; lpt <= 3; lpt++) EXPECT_EQ(outcome_of_port(r.out, lpt), c.outcomes[lpt - 1]) << r.out;
    // Ports end in any order; the summary lists each outcome's in that order.
    std::string summary = lines_of(r.out).back();
    std::string expected = c.summary;
    for (std::string *text : {&summary, &expected}) std::sort(text->begin(), text->end());
    EXPECT_EQ(summary, expected) << lines_of(r.out).back();
    // No fault reached the device as a command it does not know.
    for (int lpt = 1; lpt <= 3; lpt++)
      if (file_exists(b.log(lpt))) expect_clean_sim_log(read_file(b.log(lpt)));
  }
}

// The code-protect confirmation reaches every run: the word the file protects with programs
// both parts, whose line gives the file's checksum (a protected part reads back scrambled);
// any other word is each port's refusal before its supply goes on, a set-up to mend.
TEST(Gangor, ProtectGoesToEveryPort) {
  const std::string protecting = word_record(0, {0x1234, 0x5678}) + config_word_records(0x00a0) + HEX_EOF;
  gang_bench b(protecting);
  tool_options options;
  options.env = b.env("strict," + PORTS);
  tool_result r = run_tool(sim_tool("gangor"), {"--protect=0x00a0", b.program, "1,3", "0", "CONFIG"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (int lpt : {1, 3}) {
    std::string line = line_of_port(r.out, lpt);
    EXPECT_NE(line.find(", file checksum 0x"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 12), ": programmed") << line;
    EXPECT_NE(r.err.find("LPT" + std::to_string(lpt) + ": Code protection confirmed by --protect=0x00a0\n"),
              std::string::npos)
        << r.err;
    expect_clean_sim_log(read_file(b.log(lpt)));
    EXPECT_TRUE(file_exists(b.chip(lpt)));
  }
  EXPECT_EQ(lines_of(r.out).back(), "2 ports: 2 programmed");

  gang_bench refused(protecting);
  options.env = refused.env(PORTS);
  r = run_tool(sim_tool("gangor"), {"--protect=0x00a1", refused.program, "1,3", "0", "CONFIG"}, options);
  EXPECT_EQ(r.status, 7) << r.out << r.err;
  for (int lpt : {1, 3}) {
    EXPECT_NE(line_of_port(r.out, lpt).find(": untouched (status 20): --protect refused"), std::string::npos)
        << line_of_port(r.out, lpt);
    EXPECT_FALSE(file_exists(refused.chip(lpt))) << "no chip made: the supply never went on";
  }
}

// Every run's output, and gangor's own lines, go into the session log (beside the record
// file unless --log names one), which the summary names and which stays after the session;
// sessions append to it.
TEST(Gangor, KeepsEachSessionsOutputInItsLog) {
  gang_bench b;
  tool_options options;
  options.env = b.env(PORTS, {"", "hard=1:30", ""});
  std::string named = b.dir + "/tray.log";
  for (int session = 0; session < 2; session++) {
    std::vector<std::string> args = {"--record=" + b.records, b.program, "1,2", "0"};
    if (session == 1) args.insert(args.begin(), "--log=" + named);
    tool_result r = run_tool(sim_tool("gangor"), args, options);
    std::string log = session == 0 ? b.records + ".log" : named;
    ASSERT_TRUE(file_exists(log));
    EXPECT_EQ(lines_of(r.out).back(), "2 ports: 1 programmed, 1 rejected (LPT2); output in " + log);
    std::string kept = read_file(log);
    EXPECT_EQ(kept.rfind("gangor ", 0), 0u) << kept;
    EXPECT_NE(kept.find(": " + b.program + " on LPT 1,2, records in " + b.records + "\n"), std::string::npos) << kept;
    // Every line of gangor's, and every run's output as standard error had it.
    for (const std::string &line : lines_of(r.out + r.err)) EXPECT_NE(kept.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(lines_of(read_file(b.records)).size(), 4u);
}

// An etchor that writes its record without an outcome (an older one) is judged by its status,
// the device it names and its message; a run that writes none at all is said to have none, its
// outcome from how it ended, and gangor records it in its place. A run killed after it handed
// gangor its line but before the record file took it has that line written by gangor, once.
TEST(Gangor, JudgesARecordWithoutAnOutcomeByItsStatusAndARunWithoutOneByItsEnd) {
  scratch_dir dir;
  std::string fake = dir.path + "/etchor";
  write_file_bytes(fake,
                   "#!/bin/bash\n"
                   "for word; do\n"
                   "  [[ $word == --record-fd=* ]] && fd=${word#--record-fd=}\n"
                   "  [[ $word == --record=* ]] && file=${word#--record=}\n"
                   "done\n"
                   "[[ -n $RECORD ]] && printf '%s\\n' \"$RECORD\" >&\"$fd\"\n"
                   "[[ -n $RECORD && $IN_FILE == yes ]] && printf '%s\\n' \"$RECORD\" >>\"$file\"\n"
                   "[[ $AFTER -gt 0 ]] && printf '%*s\\n' \"$AFTER\" '' >>\"$file\"\n"
                   "[[ $END == kill ]] && kill -KILL $$\n"
                   "exit \"$END\"\n");
  chmod(fake.c_str(), 0755);
  std::string program = dir.path + "/program.hex", records = dir.path + "/runs.json";
  write_file_bytes(program, word_record(0, {0x1234}) + HEX_EOF);
  const std::string device = "\"device\":{\"id\":\"0x0120\",\"type\":\"PIC17C766\",\"revision\":0},";
  const struct {
    const char *name;
    std::string record;  // "" for none
    std::string end;     // the exit status, or "kill"
    std::string line;    // the end of the port's line
    int status;
    bool in_file = false;  // the fake wrote its record into the record file too
    int after = 0;         // and then a line of this many spaces, as other runs' lines
  } cases[] = {
      {"a verified part", "{" + device + "\"status\":0,\"message\":\"Device programmed correctly\"}", "0",
       ": programmed", 0},
      {"a part's word that failed", "{" + device + "\"status\":2,\"message\":\"Reprogram\"}", "2",
       ": rejected (status 2): Reprogram", 1},
      {"no port: the same status, no device", "{\"device\":null,\"status\":3,\"message\":\"Er\"}", "3",
       ": untouched (status 3): Er", 7},
      {"a lost echo", "{" + device + "\"status\":6,\"message\":\"Command or data transmission error\"}", "6",
       ": link-fault (status 6): Command or data transmission error", 6},
      {"the file's error 6", "{\"device\":null,\"status\":6,\"message\":\"A data record checksum is wrong\"}", "6",
       ": untouched (status 6): A data record checksum is wrong", 7},
      {"stopped by a signal", "{" + device + "\"status\":143,\"message\":\"ended by SIGTERM\"}", "143",
       ": interrupted (status 143): ended by SIGTERM", 6},
      {"the record's outcome wins", "{\"device\":null,\"status\":3,\"outcome\":\"rejected\",\"message\":\"x\"}", "3",
       ": rejected (status 3): x", 1},
      {"no record, status 0", "", "0", ": programmed (status 0): ended without a record of its own", 0},
      {"no record, status 2", "", "2", ": unknown (status 2): ended without a record of its own", 6},
      {"killed", "", "kill", ": interrupted: ended by SIGKILL without a record of its own", 6},
      {"killed between its two writes", "{" + device + "\"status\":0,\"outcome\":\"programmed\",\"message\":\"ok\"}",
       "kill", ": programmed", 0},
      {"killed after both", "{" + device + "\"status\":0,\"outcome\":\"programmed\",\"message\":\"ok\"}", "kill",
       ": programmed", 0, true},
      // Its line across the boundary of the blocks the file is read back in, from its end.
      {"killed after both, other lines after it",
       "{" + device + "\"status\":0,\"outcome\":\"programmed\",\"message\":\"ok\"}", "kill", ": programmed", 0, true,
       65500},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(records.c_str());
    tool_options options;
    options.env = {"RECORD=" + c.record, "END=" + c.end, std::string("IN_FILE=") + (c.in_file ? "yes" : "no"),
                   "AFTER=" + std::to_string(c.after)};
    tool_result r = run_tool(sim_tool("gangor"),
                             {"--etchor=" + fake, "--record=" + records, "--lot=L9", program, "1", "0"}, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    std::string line = line_of_port(r.out, 1);
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.line.size())), c.line) << line;
    // Unless told to, the fake writes none into the file: only gangor's in place of a run
    // without one, and the line of one killed before the file had it.
    std::string kept = file_exists(records) ? read_file(records) : "";
    if (c.record.empty()) {
      EXPECT_NE(kept.find("\"outcome\":\"" + outcome_of_port(r.out, 1) + "\""), std::string::npos) << kept;
      EXPECT_NE(kept.find("without a record of its own; recorded by gangor\""), std::string::npos) << kept;
      // What the run was handed, as its own record would have said it.
      EXPECT_NE(kept.find("\"product\":null,\"lot\":\"L9\",\"operator\":null,\"station\":\""), std::string::npos)
          << kept;
    } else {
      std::vector<std::string> lines = lines_of(kept);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), c.record), c.in_file || c.end == "kill" ? 1 : 0) << kept;
      EXPECT_EQ(lines.size(), (c.in_file || c.end == "kill" ? 1u : 0u) + (c.after > 0 ? 1u : 0u)) << kept;
    }
  }
}

// Started with its standard descriptors closed, its lines must not land in the record file,
// which would otherwise take descriptor 1.
TEST(Gangor, ClosedStandardDescriptorsKeepItsLinesOutOfTheRecords) {
  gang_bench b;
  tool_options options;
  options.env = b.env("strict," + PORTS);
  options.closed = {0, 1, 2};
  tool_result r = run_tool(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "0"}, options);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> records = lines_of(read_file(b.records));
  EXPECT_EQ(records.size(), 3u);
  for (const std::string &line : records) EXPECT_EQ(line.rfind("{\"time\":", 0), 0u) << line;
}

TEST(Gangor, RefusesACommandLineBeforeAnyRun) {
  gang_bench b;
  std::string other = b.dir + "/other.hex";
  ASSERT_EQ(link(b.program.c_str(), other.c_str()), 0);
  ASSERT_EQ(symlink(b.numbers.c_str(), (b.dir + "/numbers-link").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{b.program, "1,1", "0"}, 4,
       "Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n", ""},
      {{b.program, "1,4", "0"}, 4,
       "Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n", ""},
      {{b.program, "1,", "0"}, 4,
       "Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n", ""},
      {{b.program, "1", "40000"}, 4, "Error - delay must be a number from 0 to 32767\n", ""},
      {{b.program, "1", "0", "ALL"}, 4, "Argument 5 must be either the string 'CONFIG' or must be absent\n", ""},
      {{b.program, "1"}, 4, "Error - usage is 'gangor [OPTION]... filename lpt_numbers delay [CONFIG]'\n", ""},
      // Nothing would program the word that protects the part.
      {{"--protect=0x00a0", b.program, "1", "0"}, 4, "", "Error - --protect needs CONFIG: without it no part is protected\n"},
      // One file in two roles: writing one would destroy the other.
      {{"--record=" + b.numbers, "--serial=" + b.numbers, b.program, "1", "0"}, 4, "",
       "Error - the serial-number file and the record file are one file (" + b.numbers + "): nothing was started\n"},
      {{"--record=" + other, b.program, "1", "0"}, 4, "",
       "Error - the program file and the record file are one file (" + other + "): nothing was started\n"},
      {{"--serial=" + b.dir + "/numbers-link", "--log=" + b.numbers, b.program, "1", "0"}, 4, "",
       "Error - the serial-number file and the session log are one file (" + b.numbers + "): nothing was started\n"},
      {{"--record=" + b.records, "--log=" + b.records, b.program, "1", "0"}, 4, "",
       "Error - the record file and the session log are one file (" + b.records + "): nothing was started\n"},
      {{"--etchor=" + b.dir + "/none", b.program, "1", "0"}, 5, "",
       "Error - cannot run " + b.dir + "/none: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    tool_options options;
    options.env = b.env(PORTS);
    tool_result r = run_tool(sim_tool("gangor"), c.args, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(file_exists(b.chip(1)));
  EXPECT_FALSE(file_exists(b.records));
  EXPECT_EQ(read_file(b.numbers), SERIAL_NUMBERS);
}

}  // namespace
