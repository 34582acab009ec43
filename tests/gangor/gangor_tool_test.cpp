// gangor end to end on the virtual programmer: three ports at once under strict, each with a
// chip of its own (PIC17SIM_LPTn), one part failing, the serial numbers they share, a port
// that is not there, and a signal while they run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

namespace {

const std::string PORTS = "ports=0x378,0x278,0x3bc";

struct gang_bench {
  std::string dir = make_temp_dir();
  std::string program = dir + "/program.hex";
  std::string numbers = dir + "/parts.num";
  std::string records = dir + "/runs.json";
  explicit gang_bench(const std::string &file = word_record(0, {0x1234, 0x5678, 0x9ABC}) + HEX_EOF) {
    write_file_bytes(program, file);
    write_file_bytes(numbers, SERIAL_NUMBERS);
  }
  std::string chip(int lpt) const { return dir + "/chip" + std::to_string(lpt) + ".hex"; }
  std::string log(int lpt) const { return dir + "/sim" + std::to_string(lpt) + ".log"; }
  // PIC17SIM for all, and each port's chip and log, with `faults` on the ports they name.
  std::vector<std::string> env(const std::string &general, const std::vector<std::string> &faults = {"", "", ""}) const {
    std::vector<std::string> vars = {"PIC17SIM=" + general};
    for (int lpt = 1; lpt <= 3; lpt++)
      vars.push_back("PIC17SIM_LPT" + std::to_string(lpt) + "=chip=" + chip(lpt) + ",log=" + log(lpt) +
                     (faults[lpt - 1].empty() ? "" : "," + faults[lpt - 1]));
    return vars;
  }
};

// The port's line, whatever order the ports finished in.
std::string line_of_port(const std::string &out, int lpt) {
  for (const std::string &line : lines_of(out))
    if (line.rfind("LPT" + std::to_string(lpt) + ": ", 0) == 0) return line;
  return "";
}

TEST(Gangor, ThreePortsUnderStrictOneFailingShareTheSerialNumbers) {
  gang_bench b;
  tool_options options;
  options.env = b.env("strict," + PORTS, {"", "hard=1:30", ""});
  tool_result r = run_tool(sim_tool("gangor"), {"--serial=" + b.numbers, "--record=" + b.records, b.program, "1,2,3", "0"},
                           options);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[3], "3 ports: 2 programmed, 1 failed (LPT2)");
  std::set<std::string> serials;
  for (int lpt : {1, 3}) {
    std::string line = line_of_port(r.out, lpt);
    EXPECT_EQ(line.rfind("LPT" + std::to_string(lpt) + ": PIC17C766 revision 0x000, checksum 0x", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 12), ": programmed") << line;
    serials.insert(line.substr(line.find("serial "), 12));
    expect_clean_sim_log(read_file(b.log(lpt)));
  }
  EXPECT_EQ(serials.size(), 2u) << "two parts, two numbers";
  std::string failed = line_of_port(r.out, 2);
  EXPECT_NE(failed.find("FAILED (status 2): Reprogram count loop exceeded ( > 25 goes )"), std::string::npos) << failed;
  expect_clean_sim_log(read_file(b.log(2)));
  // Each run's own output on standard error, after its port.
  EXPECT_NE(r.err.find("LPT2: Program error at address 0x0001\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("LPT3: Device programmed correctly\n"), std::string::npos) << r.err;
  // Every port's record, copied to the file named.
  EXPECT_EQ(lines_of(read_file(b.records)).size(), 3u);

  // Two records marked, the failed part's left: it is the next part's.
  std::string numbers = read_file(b.numbers);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ';'), 2) << numbers;
  options.env = b.env(PORTS);
  tool_result again = run_tool(sim_tool("gangor"), {"--serial=" + b.numbers, b.program, "2", "0"}, options);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  serials.insert(line_of_port(again.out, 2).substr(line_of_port(again.out, 2).find("serial "), 12));
  EXPECT_EQ(serials.size(), 3u) << again.out;
  numbers = read_file(b.numbers);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ';'), 3) << numbers;
}

// The code-protect confirmation reaches every run: the word the file protects with programs
// both parts; any other word is each port's refusal, before its supply goes on.
TEST(Gangor, ProtectGoesToEveryPort) {
  const std::string protecting = word_record(0, {0x1234, 0x5678}) + config_word_records(0x00a0) + HEX_EOF;
  gang_bench b(protecting);
  tool_options options;
  options.env = b.env(PORTS);
  tool_result r = run_tool(sim_tool("gangor"), {"--protect=0x00a0", b.program, "1,3", "0", "CONFIG"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (int lpt : {1, 3}) {
    std::string line = line_of_port(r.out, lpt);
    EXPECT_EQ(line.substr(line.size() - 12), ": programmed") << line;
    EXPECT_NE(r.err.find("LPT" + std::to_string(lpt) + ": Code protection confirmed by --protect=0x00a0\n"),
              std::string::npos)
        << r.err;
    expect_clean_sim_log(read_file(b.log(lpt)));
    EXPECT_TRUE(file_exists(b.chip(lpt)));
  }
  EXPECT_EQ(lines_of(r.out).back(), "2 ports: 2 programmed, 0 failed");

  gang_bench refused(protecting);
  options.env = refused.env(PORTS);
  r = run_tool(sim_tool("gangor"), {"--protect=0x00a1", refused.program, "1,3", "0", "CONFIG"}, options);
  EXPECT_EQ(r.status, 2) << "two ports failed: " << r.out << r.err;
  for (int lpt : {1, 3}) {
    std::string line = line_of_port(r.out, lpt);
    EXPECT_NE(line.find("FAILED (status 20)"), std::string::npos) << line;
    EXPECT_FALSE(file_exists(refused.chip(lpt))) << "no chip made: the supply never went on";
  }
}

TEST(Gangor, APortThatIsNotThereStopsNoOther) {
  gang_bench b;
  tool_options options;
  options.env = b.env("ports=0x378,0,0x3bc");
  tool_result r = run_tool(sim_tool("gangor"), {b.program, "1,2,3", "0"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_of_port(r.out, 2),
            "LPT2: device not identified, checksum -, serial -: FAILED (status 3): Er, Don't think you *have* a port 2");
  EXPECT_EQ(line_of_port(r.out, 1).substr(line_of_port(r.out, 1).size() - 12), ": programmed");
  EXPECT_EQ(line_of_port(r.out, 3).substr(line_of_port(r.out, 3).size() - 12), ": programmed");
  EXPECT_EQ(lines_of(r.out).back(), "3 ports: 2 programmed, 1 failed (LPT2)");
}

// 8192 words at delay 2000: half a minute of programming on each port, against the moments
// the signal takes once each has stored its first word (its chip's journal is there).
TEST(Gangor, ASignalStopsEveryRunWithItsSupplyOff) {
  std::string file;
  for (unsigned first = 0; first < 0x2000; first += 8)
    file += word_record(first, {0xA000 | first, 0xA001, 0xA002, 0xA003, 0xA004, 0xA005, 0xA006, 0xA007});
  gang_bench b(file + HEX_EOF);
  tool_session s(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "2000"},
                 tool_environment(b.env(PORTS)), false);
  s.close_input();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int lpt = 1; lpt <= 3; lpt++)
    while (!file_exists(b.chip(lpt) + ".journal") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  s.send_signal(SIGTERM);
  tool_result r = s.finish(60);
  EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
  std::vector<std::string> records = lines_of(read_file(b.records));
  ASSERT_EQ(records.size(), 3u);
  for (int lpt = 1; lpt <= 3; lpt++) {
    SCOPED_TRACE(lpt);
    EXPECT_NE(read_file(b.log(lpt)).find("PIC17SIM summary: supply off"), std::string::npos);
    EXPECT_NE(records[static_cast<size_t>(lpt - 1)].find("\"status\":143,\"message\":\"ended by SIGTERM\""),
              std::string::npos)
        << records[static_cast<size_t>(lpt - 1)];
    // Every run has ended: its chip is free for the next tool.
    tool_options options;
    options.env = b.env(PORTS);
    EXPECT_EQ(run_tool(sim_tool("probor"), {"id", std::to_string(lpt), "0"}, options).status, 0);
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
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{b.program, "1,1", "0"}, 4,
       "Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n"},
      {{b.program, "1,4", "0"}, 4,
       "Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n"},
      {{b.program, "1,", "0"}, 4,
       "Error - the ports must be LPT numbers from 1 to 3, each once, separated by commas: 1,2,3\n"},
      {{b.program, "1", "40000"}, 4, "Error - delay must be a number from 0 to 32767\n"},
      {{b.program, "1", "0", "ALL"}, 4, "Argument 5 must be either the string 'CONFIG' or must be absent\n"},
      {{b.program, "1"}, 4, "Error - usage is 'gangor [OPTION]... filename lpt_numbers delay [CONFIG]'\n"},
      {{"--etchor=" + b.dir + "/none", b.program, "1", "0"}, 5, ""},
  };
  for (const auto &c : cases) {
    tool_options options;
    options.env = b.env(PORTS);
    tool_result r = run_tool(sim_tool("gangor"), c.args, options);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_FALSE(file_exists(b.chip(1)));
}

}  // namespace
