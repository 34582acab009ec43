// vcd=FILE: the waveform against the register trace of the same run, the commands it names,
// what is on disk after a power-down, and the dumps of the built tools.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/waits.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "sim/virtual_programmer.h"
#include "tests/support/fake_link.h"
#include "tests/sim/vcd_reader.h"
#include "tests/support/tool_process.h"
#include "tests/support/test_link.h"

namespace {

const char *const wires[] = {"Vdd", "Vpp", "clock", "data_out", "drive", "data_read"};

// The model's clock follows the counting delay loop: at 1000 calls per microsecond one call
// is one nanosecond, so the dump's times are the trace's waits.
double delay_loop_us() { return static_cast<double>(null_call_count) / 1000.0; }

class Waveform : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    vcd_ = dir_ + "/run.vcd";
    vp::set_time_source(delay_loop_us);
  }
  void TearDown() override {
    vp::finish();
    vp::set_time_source(nullptr);
  }

  void power_up(const std::string &settings) {
    ASSERT_EQ(vp::configure(settings), "");
    start_fake_link(0x00, 0x0C, 1000);
    fake::forward_to(vp::read_register, vp::write_register);
    set_lines_low();
    supply_on(&test_link);
    usec_delay(&test_link, 80);
  }
  void power_down() {
    supply_off(&test_link);
    set_lines_low();
  }

  std::string dir_, vcd_;
};

// What the lines were after each access of the record, from the register values alone. A
// change is stamped with the access's delay-loop time, or 1 ns after the last stamp when the
// loop did not move in between. The first access gives the $dumpvars values at 0.
std::map<std::string, std::vector<vcd_change>> lines_from_trace() {
  std::map<std::string, std::vector<vcd_change>> out;
  const auto &record = fake::accesses();
  uint8_t data = 0x00, control = 0x0C;
  int line_read = -1;
  long long last_stamp = 0;
  for (size_t k = 0; k < record.size(); k++) {
    const fake::access &a = record[k];
    if (a.write && a.reg == fake::DATA) data = a.value;
    if (a.write && a.reg == fake::CONTROL) control = a.value;
    if (!a.write && a.reg == fake::STATUS) line_read = (a.value & 0x40) != 0;
    std::string now[] = {std::to_string((data >> 3) & 1), std::to_string(data & 1),
                         std::to_string(control & 1),      std::to_string((data >> 2) & 1),
                         std::to_string((data >> 1) & 1), line_read < 0 ? "x" : std::to_string(line_read)};
    bool stamped = false;
    long long stamp = static_cast<long long>(a.calls - record[0].calls);
    for (int s = 0; s < 6; s++) {
      std::vector<vcd_change> &list = out[wires[s]];
      if (!list.empty() && list.back().value == now[s]) continue;
      if (k != 0 && !stamped) {
        stamped = true;
        if (stamp <= last_stamp) stamp = last_stamp + 1;
        last_stamp = stamp;
      }
      list.push_back({k == 0 ? 0 : stamp, now[s]});
    }
  }
  return out;
}

std::vector<std::string> command_values(const vcd_dump &dump) {
  std::vector<std::string> values;
  for (const vcd_change &c : dump.of("command")) values.push_back(c.value);
  return values;
}

std::vector<int> bits_lsb_first(unsigned value, int count) {
  std::vector<int> bits;
  for (int i = 0; i < count; i++) bits.push_back((value >> i) & 1);
  return bits;
}

// The data-out level at each rising clock edge in (after, until].
std::vector<int> clocked_bits(const vcd_dump &dump, long long after, long long until) {
  std::vector<int> bits;
  for (long long t : dump.rising_edges("clock"))
    if (t > after && t <= until) bits.push_back(dump.value_at("data_out", t) == "1");
  return bits;
}

long long time_of(const vcd_dump &dump, const std::string &command_value) {
  for (const vcd_change &c : dump.of("command"))
    if (c.value == command_value) return c.time;
  ADD_FAILURE() << "no " << command_value << " in the dump";
  return -1;
}

TEST_F(Waveform, AgreesWithTheRegisterTraceAndNamesTheCommands) {
  power_up("vcd=" + vcd_);
  ASSERT_EQ(reset_address_pointer(&test_link), 1);
  ASSERT_EQ(load_data(&test_link, 0xA53C), 1);
  ASSERT_EQ(program_cycle(&test_link, true), 1);
  EXPECT_EQ(read_cycle(&test_link), 0xA53C);
  ASSERT_EQ(load_address(&test_link, 0x0123), 1);
  ASSERT_EQ(increment_address(&test_link), 1);
  ASSERT_EQ(increment_address(&test_link), 1);
  power_down();
  vp::finish();
  ASSERT_EQ(fake::transfers(),
            "cmd:00 cmd:02 word:A53C cmd:08 cmd:0E cmd:04 read:A53C cmd:0A word:0123 cmd:06 cmd:06");

  vcd_dump dump = read_vcd(read_file(vcd_));
  EXPECT_EQ(dump.timescale, "1 ns");
  EXPECT_EQ(dump.names, (std::vector<std::string>{"Vdd", "Vpp", "clock", "data_out", "drive", "data_read", "command"}));
  EXPECT_TRUE(dump.repeats.empty()) << dump.repeats.front();
  auto expected = lines_from_trace();
  for (const char *w : wires) EXPECT_EQ(dump.of(w), expected[w]) << w;
  EXPECT_GT(dump.end, expected["Vdd"].back().time) << "the end of the run is marked after the last change";

  EXPECT_EQ(command_values(dump),
            (std::vector<std::string>{"none", "reset_address", "load_data", "load_data=0xA53C", "begin_programming",
                                      "end_programming", "read_data", "read_data=0xA53C", "load_address",
                                      "load_address=0x0123", "increment_address", "increment_address", "none"}));

  // Load data: its code's eight bits, decoded at the eighth edge, then the word's sixteen,
  // complete at the sixteenth, after the link's 40 us wait before a data word.
  long long decoded = time_of(dump, "load_data"), complete = time_of(dump, "load_data=0xA53C");
  std::vector<long long> edges = dump.rising_edges("clock");
  auto at = std::find(edges.begin(), edges.end(), decoded);
  ASSERT_NE(at, edges.end()) << "a command is decoded at a rising clock edge";
  ASSERT_GE(at - edges.begin(), 7);
  EXPECT_EQ(clocked_bits(dump, *(at - 8), decoded), bits_lsb_first(0x02, 8));
  EXPECT_EQ(clocked_bits(dump, decoded, complete), bits_lsb_first(0xA53C, 16));
  EXPECT_EQ(*(at + 16), complete);
  EXPECT_GE(*(at + 1) - decoded, 40000) << "the wait before the word";
}

// The device answers on the line it drives; data_read shows what the PC read, bit by bit.
TEST_F(Waveform, DataReadFollowsTheStatusReads) {
  power_up("vcd=" + vcd_);
  vp::set_stored_word(0, 0x8001);
  ASSERT_EQ(reset_address_pointer(&test_link), 1);
  EXPECT_EQ(read_cycle(&test_link), 0x8001);
  power_down();
  vp::finish();
  vcd_dump dump = read_vcd(read_file(vcd_));
  long long decoded = time_of(dump, "read_data"), complete = time_of(dump, "read_data=0x8001");
  std::vector<int> read;
  for (const vcd_change &c : dump.of("data_read"))
    if (c.time > decoded && c.time <= complete) read.push_back(c.value == "1");
  EXPECT_EQ(read, (std::vector<int>{1, 0, 1})) << "only the changes: 1, fourteen 0s, then 1";
  EXPECT_EQ(dump.of("data_read"), lines_from_trace()["data_read"]);
}

// Each power-down writes the dump out, so a run that dies afterwards keeps it to there.
TEST_F(Waveform, OnDiskAfterEachPowerDown) {
  power_up("vcd=" + vcd_);
  ASSERT_EQ(reset_address_pointer(&test_link), 1);
  power_down();
  vcd_dump first = read_vcd(read_file(vcd_));
  EXPECT_EQ(command_values(first), (std::vector<std::string>{"none", "reset_address", "none"}));
  EXPECT_EQ(first.of("Vdd"), lines_from_trace()["Vdd"]);
  EXPECT_EQ(first.of("Vdd").back().value, "0");

  supply_on(&test_link);
  ASSERT_EQ(increment_address(&test_link), 1);
  power_down();
  vp::finish();
  vcd_dump all = read_vcd(read_file(vcd_));
  EXPECT_EQ(command_values(all), (std::vector<std::string>{"none", "reset_address", "none", "increment_address",
                                                           "none"}));
  EXPECT_EQ(all.of("Vdd"), lines_from_trace()["Vdd"]);
}

TEST_F(Waveform, SettingsRefused) {
  const struct {
    std::string settings, reason;
  } cases[] = {
      {"vcd=", "bad value in 'vcd=': missing value after vcd="},
      {"vcd=a.vcd,vcd=b.vcd", "'vcd' given more than once"},
      {"vcd=" + dir_ + "/no/such/dir/run.vcd", "vcd file " + dir_ + "/no/such/dir/run.vcd: No such file or directory"},
      {"vcd=/dev/full", "vcd file /dev/full is not a regular file"},
  };
  for (const auto &c : cases) EXPECT_EQ(vp::configure(c.settings), c.reason) << c.settings;
  EXPECT_FALSE(file_exists("a.vcd"));
}

// ---- The built tools ----

tool_result run_with_vcd(const std::string &tool, const std::vector<std::string> &args, const std::string &dir,
                         const std::string &extra = "") {
  tool_options options;
  options.env = {"PIC17SIM=chip=" + dir + "/dev.hex,vcd=" + dir + "/run.vcd" + extra};
  return run_tool(sim_tool(tool), args, options);
}

bool python_with(const std::string &module) {
  return run_tool("/usr/bin/python3", {"-c", "import " + module}).status == 0;
}

std::string script() { return std::string(WAVEFORM_SOURCE_DIR) + "/tools/vcd-to-png"; }

// The example programmed: every word it loads shows as a load_data with that word, and the
// script lists the same commands at the same times as this reader.
TEST(WaveformTools, EtchorDumpAndTheScriptAgree) {
  std::string dir = make_temp_dir();
  tool_result r = run_with_vcd("etchor", {std::string(WAVEFORM_SOURCE_DIR) + "/examples/blink.hex", "1", "0"}, dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  vcd_dump dump = read_vcd(read_file(dir + "/run.vcd"));
  EXPECT_TRUE(dump.repeats.empty());
  EXPECT_EQ(dump.of("Vdd").back().value, "0");
  unsigned long loads = 0;
  for (const std::string &v : command_values(dump))
    if (v.rfind("load_data=0x", 0) == 0) loads++;
  // Its erased words, which a blank device holds already, are not loaded.
  EXPECT_GE(loads, 15u) << "a word loaded at least once for each of the 15 words the example gives";

  if (!python_with("sys")) GTEST_SKIP() << "/usr/bin/python3 not found: tools/vcd-to-png not tried";
  tool_result list = run_tool(script(), {dir + "/run.vcd", "--list"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::string expected;
  for (const vcd_change &c : dump.of("command")) {
    char line[80];
    snprintf(line, sizeof line, "%lld.%03lld %s\n", c.time / 1000, c.time % 1000, c.value.c_str());
    expected += line;
  }
  EXPECT_EQ(list.out, expected);

  if (!python_with("matplotlib")) GTEST_SKIP() << "python3-matplotlib not installed: no PNG drawn";
  const struct {
    const char *name;
    std::vector<std::string> span;
  } spans[] = {
      {"third load_data with waits", {"--command", "load_data:3", "--waits", "5"}},
      {"microseconds", {"--span", "0:500", "--title", "start"}},
  };
  for (const auto &s : spans) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> args = {dir + "/run.vcd", dir + "/out.png"};
    args.insert(args.end(), s.span.begin(), s.span.end());
    tool_result png = run_tool(script(), args);
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(read_file(dir + "/out.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
  tool_result missing = run_tool(script(), {dir + "/run.vcd", dir + "/out.png", "--command", "load_data:100000"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("no number 100000"), std::string::npos) << missing.err;
}

// Stopped by a signal in metror's trigger loop: the run guard powers down and finishes, so
// the dump is whole and ends with the supply off and its end marked.
TEST(WaveformTools, MetrorStoppedBySignalLeavesAWholeDump) {
  std::string dir = make_temp_dir();
  tool_session session(sim_tool("metror"), {"1", "0"}, {"PIC17SIM=vcd=" + dir + "/run.vcd"}, false);
  session.send(" ");
  session.close_input();
  ASSERT_TRUE(session.wait_for_output("Trigger on Vprog, hit any key to stop\n"));
  session.send_signal(SIGTERM);
  tool_result r = session.finish();
  EXPECT_EQ(r.signal, SIGTERM);
  std::string text = read_file(dir + "/run.vcd");
  vcd_dump dump = read_vcd(text);
  ASSERT_FALSE(dump.of("Vdd").empty());
  EXPECT_EQ(dump.of("Vdd").back().value, "0");
  EXPECT_EQ(dump.of("Vpp").back().value, "0");
  EXPECT_GT(dump.end, dump.of("Vdd").back().time);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
