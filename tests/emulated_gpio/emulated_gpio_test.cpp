// The unchanged hardware build (build/etchor, build/siphor, build/probor) on GPIO lines through
// the real libgpiod, with the emulated character device under it: the same output, status and
// device as build/sim/* under strict, one set of values per register write; every refusal
// before a line is taken; the supply off on every way out, a signal's and a fault's included.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/preloaded_library.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

// The board of the README's example: each signal on the line the emulated device wires it to.
const std::string MAP = "1 gpio chip=gpiochip0 vdd=17 vpp=27 drive=22 data-out=23 clock=24 data-in=25\n";
const std::string USING = "Using LPT1 ( gpiochip0: vdd 17, vpp 27, drive 22, data-out 23, clock 24, data-in 25 )\n";
const std::string SIM_USING = "Using LPT1 ( base address 0x0378 )\n";

#ifdef SANITIZED_BUILD
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

struct gpio_run {
  gpio_run(std::string tool_name, std::vector<std::string> words, std::string sim_settings = "",
           std::string gpio_settings = "", std::string port_map = MAP)
      : tool(std::move(tool_name)), args(std::move(words)), sim(std::move(sim_settings)),
        gpio(std::move(gpio_settings)), map(std::move(port_map)) {}
  std::string tool;
  std::vector<std::string> args;  // "@" the run's directory
  std::string sim;                // PIC17SIM after strict, chip= and log=
  std::string gpio;               // PIC17GPIO after log= (the hardware build only)
  std::string map;                // dir/ports, which PIC17_PORTS names
};

// A run of one build in `dir`: the device in dir/chip.hex, the virtual programmer's log in
// dir/sim.log and, for the hardware build, the emulated device's in dir/gpio.log.
std::vector<std::string> environment(const gpio_run &run, bool hardware, const std::string &dir) {
  std::vector<std::string> env = {"PIC17SIM=strict,chip=" + dir + "/chip.hex,log=" + dir + "/sim.log" +
                                  (run.sim.empty() ? "" : "," + run.sim)};
  if (hardware) {
    write_file_bytes(dir + "/ports", run.map);
    env.push_back("PIC17_PORTS=" + dir + "/ports");
    env.push_back("LD_PRELOAD=" + std::string(EMULATED_GPIO));
    env.push_back("PIC17GPIO=log=" + dir + "/gpio.log" + (run.gpio.empty() ? "" : "," + run.gpio));
  }
  return env;
}

std::vector<std::string> arguments(const gpio_run &run, const std::string &dir) {
  std::vector<std::string> args;
  for (const auto &a : run.args) args.push_back(replaced(a, "@", dir));
  return args;
}

std::string tool_path(const gpio_run &run, bool hardware) {
  return hardware ? hardware_tool(run.tool) : sim_tool(run.tool);
}

tool_result run_in(const gpio_run &run, bool hardware, const std::string &dir) {
  tool_options options;
  options.env = environment(run, hardware, dir);
  return run_tool(tool_path(run, hardware), arguments(run, dir), options);
}

// probor lines with a key for each step once it shows.
tool_result line_test(const gpio_run &run, bool hardware, const std::string &dir) {
  tool_session session(tool_path(run, hardware), arguments(run, dir), environment(run, hardware, dir), false);
  if (!session.wait_for_output("anything else stops\n")) return session.finish();
  session.send("y");
  for (int n = 1; n <= 7; n++) {
    if (!session.wait_for_output("Step " + std::to_string(n) + " of 7")) break;
    session.send(" ");
  }
  return session.finish();
}

// The sets of values the tool made, from the closing line of its output request.
unsigned long sets_made(const std::string &gpio_log) {
  size_t at = gpio_log.find("17,27,22,23,24 closed: ");
  unsigned long sets = 0;
  if (at == std::string::npos || sscanf(gpio_log.c_str() + at, "17,27,22,23,24 closed: %lu sets", &sets) != 1) return 0;
  return sets;
}

const std::string FULL_PROGRAM = numbered_program(0x4000, 0xBFE2);
const std::string THREE_WORDS = word_record(0, {0x1234, 0x5A5A, 0x0F0F}) + config_word_records(0xBFE2) + HEX_EOF;

struct same_case {
  const char *name;
  gpio_run run;
  std::string hex;   // dir/in.hex
  std::string chip;  // dir/chip.hex before the run, or "" for a new blank device
  std::string idle = "vdd 0 vpp 0 drive 0 data-out 0 clock 0 data-in 0";  // the lines at the end
};

void PrintTo(const same_case &c, std::ostream *os) { *os << c.name; }

const same_case same_cases[] = {
    {"etchor_full_device", {"etchor", {"@/in.hex", "1", "0", "CONFIG"}}, FULL_PROGRAM, ""},
    {"siphor_full_device", {"siphor", {"@/out.hex", "1", "0", "ALL"}}, "", FULL_PROGRAM},
    {"probor_verify_full_device", {"probor", {"verify", "@/in.hex", "1", "0", "CONFIG"}}, FULL_PROGRAM, FULL_PROGRAM},
    {"probor_blank", {"probor", {"blank", "1", "0"}}, "", ""},
    // Transfers 1 to 3 are the identification read; 5 is the check's read of the first word.
    {"transmission_error", {"etchor", {"@/in.hex", "1", "0"}, "fail=5"}, THREE_WORDS, ""},
    {"no_programmer_on_the_lines", {"siphor", {"@/out.hex", "1", "0"}, "absent"}, "", ""},
    // Buffers that invert three lines, and the map saying so: the programmer sees its pins as
    // a parallel port would drive them.
    {"active_low_lines",
     {"etchor",
      {"@/in.hex", "1", "0", "CONFIG"},
      "",
      "inverted=vpp+clock+data-in",
      "1 gpio chip=gpiochip0 vdd=17 vpp=27 drive=22 data-out=23 clock=24 data-in=25 active-low=clock,vpp,data-in\n"},
     THREE_WORDS,
     "",
     "vdd 0 vpp 1 drive 0 data-out 0 clock 1 data-in 0"},
};

class same_as_virtual_build : public testing::TestWithParam<same_case> {};

TEST_P(same_as_virtual_build, output_status_device_and_one_set_per_write) {
  const same_case &c = GetParam();
  scratch_dir sim_dir, hw_dir;
  for (const std::string &dir : {sim_dir.path, hw_dir.path}) {
    if (!c.hex.empty()) write_file_bytes(dir + "/in.hex", c.hex);
    if (!c.chip.empty()) write_file_bytes(dir + "/chip.hex", c.chip);
  }
  tool_result sim = run_in(c.run, false, sim_dir.path);
  tool_result hw = run_in(c.run, true, hw_dir.path);
  ASSERT_EQ(sim.signal, 0);
  EXPECT_EQ(hw.signal, 0);
  std::string using_line = c.run.map == MAP ? USING : hw.out.substr(BANNER.size(), hw.out.find('\n', BANNER.size()) + 1 - BANNER.size());
  EXPECT_EQ(using_line.rfind("Using LPT1 ( gpiochip0: ", 0), 0u) << hw.out;
  EXPECT_EQ(replaced(replaced(hw.out, using_line, SIM_USING), hw_dir.path, "@"), replaced(sim.out, sim_dir.path, "@"));
  EXPECT_EQ(replaced(without_checksum_lines(hw.err), hw_dir.path, "@"),
            replaced(without_checksum_lines(sim.err), sim_dir.path, "@"));
  EXPECT_EQ(hw.status, sim.status);
  EXPECT_EQ(read_file(hw_dir.path + "/chip.hex"), read_file(sim_dir.path + "/chip.hex"));
  EXPECT_EQ(read_file(hw_dir.path + "/out.hex"), read_file(sim_dir.path + "/out.hex"));

  std::string sim_log = read_file(sim_dir.path + "/sim.log"), hw_sim_log = read_file(hw_dir.path + "/sim.log");
  EXPECT_NE(hw_sim_log.find("PIC17SIM summary: supply off, "), std::string::npos) << hw_sim_log;
  EXPECT_NE(hw_sim_log.find(" writes, 0 violations"), std::string::npos) << hw_sim_log;
  std::string gpio_log = read_file(hw_dir.path + "/gpio.log");
  EXPECT_NE(gpio_log.find("request gpiochip0 lines 17,27,22,23,24 output consumer \"" + c.run.tool + "\""),
            std::string::npos)
      << gpio_log;
  EXPECT_NE(gpio_log.find("request gpiochip0 lines 25 input consumer \"" + c.run.tool + "\""), std::string::npos)
      << gpio_log;
  EXPECT_EQ(sets_made(gpio_log), sim_summary_counts(sim_log).writes) << "one set of values per register write";
  EXPECT_NE(gpio_log.find("every handle closed: " + c.idle + "\n"), std::string::npos) << gpio_log;
}

INSTANTIATE_TEST_SUITE_P(emulated_gpio, same_as_virtual_build, testing::ValuesIn(same_cases),
                         [](const testing::TestParamInfo<same_case> &p) { return p.param.name; });

// What a GPIO port the tool cannot use comes to: status 3, a line saying why, and no line
// taken, nor the device reached.
TEST(emulated_gpio, refusals_take_no_line) {
  const std::string LINES = "vdd=17 vpp=27 drive=22 data-out=23 clock=24 data-in=25";
  const std::string CANNOT = "Error - cannot use LPT1 ( gpiochip0: vdd 17, vpp 27, drive 22, data-out 23, clock 24, "
                             "data-in 25 ): ";
  const struct {
    const char *name;
    std::string map, gpio;
    std::string out;  // after the banner, "@" the run's directory
    std::string err;
  } cases[] = {
      {"chip_missing", "# the second board\n1 gpio chip=gpiochip3 " + LINES + "\n", "",
       "Er, Don't think you *have* a port 1\n",
       "No GPIO chip /dev/gpiochip3 (No such file or directory), which @/ports:2 puts LPT1 on: gpiodetect lists the "
       "chips there are\n"},
      {"line_busy", MAP, "busy=22:gpio-leds", CANNOT + "gpiochip0 line 22 (drive) is busy: \"gpio-leds\" holds it\n",
       ""},
      {"line_busy_without_a_name", MAP, "busy=25",
       CANNOT + "gpiochip0 line 25 (data-in) is busy: the kernel or a program that gave no name holds it\n", ""},
      {"line_the_chip_lacks", MAP, "lines=20,vdd=1,vpp=2,drive=3,data-out=4,clock=5,data-in=6",
       CANNOT + "gpiochip0 has 20 lines (0 to 19): no line 27 for vpp\n", ""},
      {"not_in_the_nodes_group", MAP, "node=eacces",
       CANNOT + "/dev/gpiochip0: Permission denied \u2014 the node's group may use it (ls -l shows which; often gpio)\n",
       ""},
      {"no_gpio_chip", MAP, "node=notchip",
       CANNOT + "/dev/gpiochip0: Inappropriate ioctl for device \u2014 not a GPIO chip\n", ""},
      {"map_line_lacks_a_signal", "2 ppdev\n1 gpio chip=0 vdd=17 vpp=27 drive=22 data-out=23 clock=24\n", "",
       "Error - port map refused: @/ports:2: no data-in= (each of vdd, vpp, drive, data-out, clock and data-in needs "
       "its line)\n",
       ""},
      {"map_line_gives_a_line_twice", "1 gpio chip=0 vdd=17 vpp=27 drive=22 data-out=23 clock=24 data-in=17\n", "",
       "Error - port map refused: @/ports:1: line 17 is given to both vdd and data-in\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    tool_result r = run_in({"siphor", {"@/out.hex", "1", "0"}, "data=0x0B", c.gpio, c.map}, true, dir.path);
    EXPECT_EQ(replaced(r.out, dir.path, "@"), BANNER + c.out);
    EXPECT_EQ(replaced(r.err, dir.path, "@"), c.err);
    EXPECT_EQ(r.status, 3);
    std::string gpio_log = read_file(dir.path + "/gpio.log");
    EXPECT_EQ(gpio_log.find("request "), std::string::npos) << gpio_log;
    EXPECT_FALSE(file_exists(dir.path + "/chip.hex")) << "the device was reached";
  }
}

// The lines are requested at their idle levels: a supply a killed run left on is off from the
// moment the tool has the lines, before it writes a register.
TEST(emulated_gpio, lines_are_idle_as_soon_as_they_are_taken) {
  scratch_dir dir;
  tool_result r = run_in({"siphor", {"@/out.hex", "1", "0"}, "data=0x0B"}, true, dir.path);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, BANNER.size() + USING.size()), BANNER + USING);
  std::string gpio_log = read_file(dir.path + "/gpio.log");
  size_t request = gpio_log.find("output consumer \"siphor\" levels 0,0,0,0,0: handle ");
  ASSERT_NE(request, std::string::npos) << gpio_log;
  EXPECT_EQ(gpio_log.find("request: supply off\n"), gpio_log.find('\n', request) + 1) << gpio_log;
  std::string sim_log = read_file(dir.path + "/sim.log");
  EXPECT_NE(sim_log.find(" writes, 0 violations"), std::string::npos) << sim_log;
}

// GPIO lines keep no time for the tool: its waits are clocked, and a constant whose loop alone
// outlasts them is warned about before the supply goes on.
TEST(emulated_gpio, waits_need_real_time) {
  scratch_dir dir;
  write_file_bytes(dir.path + "/in.hex", word_record(0, {0x1234}) + HEX_EOF);
  // --force: the check would read the whole part at this delay, minutes of waits.
  tool_result r = run_in({"etchor", {"--force", "@/in.hex", "1", "32767"}}, true, dir.path);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string head = "Warning - delay constant 32767 makes 1 us last ";
  const std::string tail = " us here: the run will take longer than needed; use 0 to let the clock time every wait\n";
  ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(tail), std::string::npos) << r.err;
}

// probor lines drives each line in turn for a meter: the levels on the board's lines, step
// by step, are the pins' of a parallel port.
TEST(emulated_gpio, line_test_drives_each_line) {
  scratch_dir sim_dir, hw_dir;
  gpio_run run{"probor", {"lines", "1"}, "", "levels"};
  tool_result sim = line_test(run, false, sim_dir.path);
  tool_result hw = line_test(run, true, hw_dir.path);
  EXPECT_EQ(hw.status, 0) << hw.out;
  EXPECT_EQ(replaced(hw.out, USING, SIM_USING), sim.out);
  // The distinct states the lines went through, in order: each step's (the clock at rest is
  // pin 1 low; low, pin 1 high), then the power-down.
  std::vector<std::string> states;
  std::string gpio_log = read_file(hw_dir.path + "/gpio.log");
  for (size_t at = gpio_log.find(": vdd "); at != std::string::npos; at = gpio_log.find(": vdd ", at + 1)) {
    std::string state = gpio_log.substr(at + 2, gpio_log.find('\n', at) - at - 2);
    if (states.empty() || states.back() != state) states.push_back(state);
  }
  const std::vector<std::string> expected = {
      "vdd 0 vpp 0 drive 0 data-out 0 clock 0 data-in 0",  // the safe start
      "vdd 1 vpp 0 drive 0 data-out 0 clock 0 data-in 0",  // 1: Vdd on
      "vdd 1 vpp 1 drive 0 data-out 0 clock 0 data-in 0",  // 2: Vpp on as well
      "vdd 1 vpp 1 drive 0 data-out 0 clock 1 data-in 0",  // 4: the clock low
      "vdd 1 vpp 1 drive 0 data-out 0 clock 0 data-in 0",  // 5: the clock back at rest ...
      "vdd 1 vpp 1 drive 1 data-out 1 clock 0 data-in 0",  // ... data out 1, driven
      "vdd 1 vpp 1 drive 1 data-out 0 clock 0 data-in 0",  // 6: data out 0
      "vdd 1 vpp 1 drive 0 data-out 0 clock 0 data-in 0",  // 7: drive released
      "vdd 1 vpp 0 drive 0 data-out 0 clock 0 data-in 0",  // the power-down: Vpp first
      "vdd 0 vpp 0 drive 0 data-out 0 clock 0 data-in 0",
  };
  EXPECT_EQ(states, expected) << gpio_log;
}

// Every way out in the middle of programming leaves the supply off: a signal at the next
// safe point, a fault from the handler itself (each step of the power-down one set of
// values, the lines let go with the process), a failed set of values as a failed access.
TEST(emulated_gpio, every_way_out_mid_pass_leaves_the_supply_off) {
  const struct {
    const char *name;
    std::string gpio;
    int signal;
    std::string err;  // how standard error starts, after the identification report
  } cases[] = {
      {"signal", "term=20000", SIGTERM, "etchor: stopped by SIGTERM while programming word 0x"},
      {"fault", "segv=20000", SIGSEGV, "etchor: stopped by SIGSEGV while programming word 0x"},
      {"failed_access", "eio=20000", 0, "Error - parallel port access failed: gpiod_line_set_value_bulk: Input/output error\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    write_file_bytes(dir.path + "/in.hex", numbered_program(256));
    // --force: the count of accesses falls in the programming pass, not in the check's read.
    tool_result r = run_in({"etchor", {"--force", "@/in.hex", "1", "0"}, "", c.gpio}, true, dir.path);
    std::string err = without_checksum_lines(r.err);
    ASSERT_EQ(err.rfind(NEW_DEVICE_ID_REPORT, 0), 0u) << r.err;
    EXPECT_EQ(err.substr(NEW_DEVICE_ID_REPORT.size(), c.err.size()), c.err) << r.err;
    if (c.signal == SIGSEGV && sanitized) {
      EXPECT_NE(r.err.find("Sanitizer"), std::string::npos) << r.err;
    } else if (c.signal != 0) {
      EXPECT_EQ(r.signal, c.signal) << r.status << r.err;
    } else {
      EXPECT_EQ(r.status, 3) << r.err;
    }
    std::string gpio_log = read_file(dir.path + "/gpio.log");
    size_t stop = gpio_log.find("values ioctl 20000: ");
    ASSERT_NE(stop, std::string::npos) << gpio_log;
    EXPECT_NE(gpio_log.find(": supply off\n", stop), std::string::npos) << gpio_log;
    EXPECT_EQ(gpio_log.find(": supply on\n", stop), std::string::npos) << gpio_log;
    if (c.signal != SIGSEGV) {
      EXPECT_NE(gpio_log.find("every handle closed: vdd 0 vpp 0 drive 0 data-out 0 clock 0 data-in 0\n", stop),
                std::string::npos)
          << gpio_log;
      EXPECT_NE(read_file(dir.path + "/sim.log").find("PIC17SIM summary: supply off, "), std::string::npos);
    }
  }
}

}  // namespace
