// The unchanged hardware build (build/etchor, build/siphor, build/metror) on the emulated
// kernel: the same output, status and device as build/sim/* on the same cases; every path
// that only real hardware has; and the port used as the kernel allows it (exactly one ioctl
// per register access, control bit 5 never set).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/checksum_lines.h"
#include "tests/support/device_check_counts.h"
#include "tests/support/hex_records.h"
#include "tests/support/preloaded_library.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

const std::string WARNING = "Warning - the programmer's supply was on when the port was taken; switched off\n";

// A real port times its waits by the clock, so the hardware build at the tests' delay 0 is
// as silent about the constant as the virtual build, whose zero-time mode it is.
// What a tool says when another driver (lp, or another tool through ppdev) is registered on
// the port.
const std::string CLAIM_REFUSED =
    "Error - cannot use LPT1 ( base address 0x0378 ): /dev/parport0: PPCLAIM: No such device or address \u2014 "
    "another driver has the port (the lp printer driver takes every port: modprobe -r lp, or blacklist lp; or "
    "another tool has it through ppdev)\n";
const std::string NO_ROOT =
    "; direct I/O: Operation not permitted \u2014 needs root (CAP_SYS_RAWIO), and under kernel lockdown even root "
    "is refused";

// "@" in a word stands for the run's directory.
std::string in_dir(std::string text, const std::string &dir) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
    text.replace(at, 1, dir);
  return text;
}

struct run_scenario {
  std::string tool;
  std::vector<std::string> args;
  std::string sim;     // PIC17SIM after chip= and log=
  std::string kernel;  // PIC17KERNEL after log= and state= (the hardware build only)
  std::string input;
  bool input_stays_open = false;  // the tool's standard input remains an open, empty pipe
  std::vector<std::string> env = {};  // more of the tool's environment ("@" the run's directory)
};

// Runs one build in `dir`, with the device in dir/chip.hex, the virtual programmer's log in
// dir/sim.log and, for the hardware build, the kernel's log in dir/kernel.log and its state
// in dir.
tool_result run_in(const run_scenario &scenario, bool hardware, const std::string &dir) {
  std::string sim = "PIC17SIM=chip=@/chip.hex,log=@/sim.log" + (scenario.sim.empty() ? "" : "," + scenario.sim);
  std::vector<std::string> env = {in_dir(sim, dir)};
  for (const auto &e : scenario.env) env.push_back(in_dir(e, dir));
  if (hardware) {
    env.push_back("LD_PRELOAD=" + std::string(EMULATED_PPDEV));
    std::string kernel = "PIC17KERNEL=log=@/kernel.log,state=@" + (scenario.kernel.empty() ? "" : "," + scenario.kernel);
    env.push_back(in_dir(kernel, dir));
  }
  std::vector<std::string> args;
  for (const auto &a : scenario.args) args.push_back(in_dir(a, dir));
  tool_session session(hardware ? hardware_tool(scenario.tool) : sim_tool(scenario.tool), args, env, false);
  session.send(scenario.input);
  if (!scenario.input_stays_open) session.close_input();
  return session.finish(120);
}

// The kernel's summary of the last node closed.
struct node_summary {
  bool found = false;
  unsigned long register_ioctls = 0, reads = 0, writes = 0, excl = 0, claims = 0, releases = 0;
  unsigned long bit5 = 0, supply_on = 0;
  unsigned latch = 0;
};

node_summary last_summary(const std::string &kernel_log) {
  node_summary s;
  size_t at = kernel_log.rfind(" closed: ");
  if (at == std::string::npos) return s;
  s.found = sscanf(kernel_log.c_str() + at,
                   " closed: %lu register ioctls (%lu reads, %lu writes), PPEXCL %lu, PPCLAIM %lu, PPRELEASE %lu; "
                   "control bit 5 set %lu times; supply switched on %lu times; data latch 0x%x",
                   &s.register_ioctls, &s.reads, &s.writes, &s.excl, &s.claims, &s.releases, &s.bit5, &s.supply_on,
                   &s.latch) == 9;
  return s;
}

std::string three_words_with_config() {
  return word_record(0, {0x1234, 0x5A5A, 0x0F0F}) + config_word_records(0xBFE2) + HEX_EOF;
}

// A PIC17C756 rev. 3 (with type=756,rev=3) holding one user word and a configuration word.
const std::string PROGRAMMED_756 = ":020000040000FA\n:020000003412B8\n:020000040001F9\n:02FC0000FEFF05\n:00000001FF\n";

struct same_case {
  const char *name;
  run_scenario scenario;
  std::string hex;   // dir/in.hex, when the case programs one
  std::string chip;  // dir/chip.hex before the run, or "" for a new blank device
};

void PrintTo(const same_case &c, std::ostream *os) { *os << c.name; }

const same_case same_cases[] = {
    {"program_verify_config", {"etchor", {"@/in.hex", "1", "0", "CONFIG"}, "", "", ""}, three_words_with_config(), ""},
    {"pcie_card",
     {"etchor", {"@/in.hex", "1", "0", "CONFIG"}, "ports=0xd010,0,0", "", ""},
     three_words_with_config(),
     ""},
    {"port_with_an_interrupt", {"etchor", {"@/in.hex", "1", "0"}, "", "irq", ""}, three_words_with_config(), ""},
    {"second_port", {"etchor", {"@/in.hex", "2", "0"}, "ports=0x3bc,0x378,0", "", ""}, three_words_with_config(), ""},
    {"full_read_all", {"siphor", {"@/out.hex", "1", "0", "ALL"}, "type=756,rev=3", "", ""}, "", PROGRAMMED_756},
    // Transfers 1 to 3 are the identification read, a fault due at 4 goes with its power cycle:
    // 5 is the check's read of the first word.
    {"transmission_error", {"etchor", {"@/in.hex", "1", "0"}, "fail=5", "", ""}, three_words_with_config(), ""},
    {"verify_against_a_file", {"probor", {"verify", "@/in.hex", "1", "0", "CONFIG"}, "", "", ""},
     three_words_with_config(), ""},
    {"no_programmer_on_the_port", {"siphor", {"@/out.hex", "1", "0"}, "absent", "", ""}, "", ""},
    // Keys reach the hardware build through standard input only: key= writes into its pipe.
    {"key_stops_programming", {"etchor", {"@/in.hex", "1", "0"}, "key=2", "", "", true}, three_words_with_config(), ""},
    {"supply_found_on", {"siphor", {"@/out.hex", "1", "0"}, "type=756,rev=3,data=0x0B", "", ""}, "", PROGRAMMED_756},
    {"metror_declined", {"metror", {"1", "0"}, "", "", "x"}, "", ""},
};

std::string with_dir_as_at(std::string text, const std::string &dir) {
  for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at + 1)) text.replace(at, dir.size(), "@");
  return text;
}

class same_as_virtual_build : public testing::TestWithParam<same_case> {};

TEST_P(same_as_virtual_build, output_status_and_device) {
  const same_case &c = GetParam();
  scratch_dir sim_dir, hw_dir;
  for (const std::string &dir : {sim_dir.path, hw_dir.path}) {
    if (!c.hex.empty()) write_file_bytes(dir + "/in.hex", c.hex);
    if (!c.chip.empty()) write_file_bytes(dir + "/chip.hex", c.chip);
  }
  tool_result sim = run_in(c.scenario, false, sim_dir.path);
  tool_result hw = run_in(c.scenario, true, hw_dir.path);
  ASSERT_EQ(sim.signal, 0);
  EXPECT_EQ(hw.signal, 0);
  // A file named on the command line is named in the output, each run in its own directory.
  EXPECT_EQ(with_dir_as_at(hw.out, hw_dir.path), with_dir_as_at(sim.out, sim_dir.path));
  EXPECT_EQ(without_checksum_lines(hw.err), without_checksum_lines(sim.err));
  EXPECT_EQ(hw.status, sim.status);
  EXPECT_EQ(read_file(hw_dir.path + "/chip.hex"), read_file(sim_dir.path + "/chip.hex"));
  EXPECT_EQ(read_file(hw_dir.path + "/out.hex"), read_file(sim_dir.path + "/out.hex"));
  EXPECT_NE(sim.out.find("Using LPT"), std::string::npos) << sim.out;

  std::string kernel_log = read_file(hw_dir.path + "/kernel.log");
  std::string claim = std::string(": control 0x") + (c.scenario.kernel == "irq" ? "1C" : "0C") + ", ECR 0x34";
  EXPECT_NE(kernel_log.find(claim), std::string::npos) << kernel_log;
  node_summary s = last_summary(kernel_log);
  ASSERT_TRUE(s.found) << kernel_log;
  EXPECT_EQ(s.register_ioctls, sim_summary_counts(read_file(sim_dir.path + "/sim.log")).accesses()) << "one ioctl per register access";
  EXPECT_GT(s.register_ioctls, 0u);
  EXPECT_EQ(s.excl, 1u);
  EXPECT_EQ(s.claims, 1u);
  EXPECT_EQ(s.releases, 1u);
  EXPECT_EQ(s.bit5, 0u);
  EXPECT_EQ(s.latch, 0x00u);
}

INSTANTIATE_TEST_SUITE_P(emulated_ppdev, same_as_virtual_build, testing::ValuesIn(same_cases),
                         [](const testing::TestParamInfo<same_case> &p) { return p.param.name; });

// Each way the kernel refuses the port, with the tool's message, and the device untouched.
TEST(emulated_ppdev, refusals_say_what_the_kernel_said) {
  const std::string not_loaded = " \u2014 load the ppdev and parport_pc modules";
  const std::string NO_PORT_HINT =
      "No parallel port is registered with the kernel (no parportN in /proc/sys/dev/parport): load parport_pc, and "
      "ppdev for /dev/parportN (modprobe parport_pc ppdev)\n";
  const struct {
    const char *name;
    std::string sim, kernel;
    std::string out, err;  // after the banner
    std::string logged;    // a line of the kernel's log
  } cases[] = {
      {"no_port_registered", "", "notable", "Er, Don't think you *have* a port 1\n", NO_PORT_HINT, ""},
      {"parport_loaded_without_parport_pc", "ports=0,0,0", "", "Er, Don't think you *have* a port 1\n", NO_PORT_HINT,
       ""},
      {"missing_node", "", "node=missing",
       "Error - cannot use LPT1 ( base address 0x0378 ): /dev/parport0: No such file or directory" + not_loaded +
           NO_ROOT + "\n",
       "", "ioperm 0x0378 3 1: EPERM"},
      {"missing_node_of_a_pcie_card", "ports=0xd010,0,0", "node=missing",
       "Error - cannot use LPT1 ( base address 0xd010 ): /dev/parport0: No such file or directory" + not_loaded +
           NO_ROOT + "\n",
       "", "ioperm 0xd010 3 1: EPERM"},
      {"not_in_group_lp", "", "node=eacces",
       "Error - cannot use LPT1 ( base address 0x0378 ): /dev/parport0: Permission denied \u2014 add yourself to "
       "group lp" +
           NO_ROOT + "\n",
       "", "open /dev/parport0: EACCES"},
      {"no_driver_behind_the_node", "", "node=enxio",
       "Error - cannot use LPT1 ( base address 0x0378 ): /dev/parport0: No such device or address \u2014 no driver "
       "is behind the node: load the ppdev module" +
           NO_ROOT + "\n",
       "", "open /dev/parport0: ENXIO"},
      // Not taken round ppdev's back by direct I/O either.
      {"lp_loaded", "", "lp", CLAIM_REFUSED, "",
       "PPCLAIM parport0: ENXIO (exclusive access refused: lp is registered)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    tool_result r =
        run_in({"siphor", {"@/out.hex", "1", "0"}, c.sim + (c.sim.empty() ? "" : ",") + "data=0x0B", c.kernel, ""},
               true, dir.path);
    EXPECT_EQ(r.out, BANNER + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 3);
    std::string kernel_log = read_file(dir.path + "/kernel.log");
    if (!c.logged.empty()) {
      EXPECT_NE(kernel_log.find(c.logged + "\n"), std::string::npos) << kernel_log;
    }
    if (c.kernel == "lp") {
      EXPECT_EQ(kernel_log.find("ioperm"), std::string::npos) << kernel_log;
    }
    EXPECT_EQ(last_summary(kernel_log).register_ioctls, 0u);
    EXPECT_EQ(read_file(dir.path + "/latch"), "\x0B") << "the port stays as it was found";
  }
}

// The port map chooses the one way a port is reached, and a map it cannot follow stops the
// run before the kernel is asked anything. The virtual build follows no map.
TEST(emulated_ppdev, port_map_chooses_the_way_to_the_port) {
  const std::string NO_NODE =
      "Error - cannot use LPT1 ( base address 0x0378 ): /dev/parport0: No such file or directory \u2014 load the ppdev "
      "and parport_pc modules\n";
  const struct {
    const char *name;
    std::string map;  // dir/ports, named by PIC17_PORTS ("" names a file that is not there)
    std::string kernel;
    std::string out;  // after the banner
    bool kernel_asked;
  } cases[] = {
      {"direct_io_alone", "1 direct-io\n", "",
       "Error - cannot use LPT1 ( base address 0x0378 ): direct I/O: Operation not permitted \u2014 needs root "
       "(CAP_SYS_RAWIO), and under kernel lockdown even root is refused\n",
       true},
      {"ppdev_alone", "# no direct I/O round ppdev's back\n1 ppdev\n", "node=missing", NO_NODE, true},
      {"another_port_mapped", "2 direct-io\n", "node=missing", NO_NODE.substr(0, NO_NODE.size() - 1) + NO_ROOT + "\n",
       true},
      {"unknown_kind", "1 gpoi\n", "", "Error - port map refused: @/ports:1: unknown port kind 'gpoi' (ppdev, direct-io or gpio)\n",
       false},
      {"named_map_missing", "", "", "Error - port map refused: @/ports: cannot open: No such file or directory\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    if (!c.map.empty()) write_file_bytes(dir.path + "/ports", c.map);
    run_scenario scenario{"siphor", {"@/out.hex", "1", "0"}, "", c.kernel, "", false, {"PIC17_PORTS=@/ports"}};
    tool_result r = run_in(scenario, true, dir.path);
    EXPECT_EQ(with_dir_as_at(r.out, dir.path), BANNER + c.out);
    EXPECT_EQ(r.status, 3);
    std::string kernel_log = read_file(dir.path + "/kernel.log");
    bool opened = kernel_log.find("open /dev/parport0") != std::string::npos;
    bool ioperm = kernel_log.find("ioperm") != std::string::npos;
    EXPECT_EQ(opened || ioperm, c.kernel_asked) << kernel_log;
    if (c.map == "1 direct-io\n") {
      EXPECT_FALSE(opened) << kernel_log;
    }
    if (c.map.find("1 ppdev") != std::string::npos) {
      EXPECT_FALSE(ioperm) << kernel_log;
    }
    tool_result sim = run_in(scenario, false, dir.path);
    EXPECT_EQ(sim.status, 0) << sim.out;
  }
}

// Registration is per port across processes: a second tool on a port that one holds is
// refused at once, and the first goes on undisturbed.
TEST(emulated_ppdev, second_tool_on_the_same_port_is_refused) {
  scratch_dir dir;
  std::vector<std::string> env = {in_dir("PIC17SIM=chip=@/chip.hex", dir.path),
                                  "LD_PRELOAD=" + std::string(EMULATED_PPDEV),
                                  in_dir("PIC17KERNEL=state=@,log=@/kernel.log", dir.path)};
  tool_session first(hardware_tool("metror"), {"1", "0"}, env, false);
  ASSERT_TRUE(first.wait_for_output("Hit space to start, any other key to abort...\n"));
  tool_result second = run_in({"siphor", {"@/out.hex", "1", "0"}, "", "", ""}, true, dir.path);
  EXPECT_EQ(second.out, BANNER + CLAIM_REFUSED);
  EXPECT_EQ(second.status, 3);
  EXPECT_NE(read_file(dir.path + "/kernel.log").find("ENXIO (another process has a device registered on the port)"),
            std::string::npos);
  first.send("x");
  tool_result r = first.finish();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, STARTUP +
                       "Make damn sure 13V programming supply to chip is off!\n"
                       "Hit space to start, any other key to abort...\n");
}

// An ioctl that fails ends the run with status 3 after the supply is switched off; in the
// safe start too, where the power-down starts from the register as found.
TEST(emulated_ppdev, failed_ioctl_ends_the_run_with_the_supply_off) {
  const struct {
    const char *name;
    std::string sim;
    std::string eio;
    std::string err;
  } cases[] = {
      // 1 PPEXCL, 2 PPCLAIM, 3 PPRDATA, 4 the safe start's first PPWDATA, with Vpp alone on.
      {"in_the_safe_start", "data=0x01", "4", "Error - parallel port access failed: PPWDATA: Input/output error\n"},
      // Past the identification read, with the supply on for the check's read of the device.
      {"with_the_supply_on", "", "3300", NEW_DEVICE_ID_REPORT + "Error - parallel port access failed: PP"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    write_file_bytes(dir.path + "/in.hex", three_words_with_config());
    tool_result r = run_in({"etchor", {"@/in.hex", "1", "0", "--record=@/run.json"}, c.sim, "eio=" + c.eio, ""}, true,
                           dir.path);
    EXPECT_EQ(r.status, 3);
    std::string err = r.err;
    EXPECT_EQ(without_checksum_lines(err).substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.substr(r.err.size() - 21), ": Input/output error\n");
    std::string kernel_log = read_file(dir.path + "/kernel.log");
    node_summary s = last_summary(kernel_log);
    ASSERT_TRUE(s.found) << kernel_log;
    EXPECT_EQ(s.latch, 0x00u) << "power-down tried";
    EXPECT_EQ(s.releases, 1u);
    EXPECT_EQ(s.bit5, 0u);
    if (c.sim == "data=0x01") {
      EXPECT_EQ(s.supply_on, 0u) << "switching Vpp off must not switch Vdd on";
    }
    EXPECT_NE(read_file(dir.path + "/sim.log").find("PIC17SIM summary: supply off, "), std::string::npos);
    // The run guard's way out writes the record too, the line that ended the run its message;
    // in the safe start the record file is not open yet.
    if (c.eio == "4") {
      EXPECT_FALSE(file_exists(dir.path + "/run.json"));
    } else {
      std::string record = read_file(dir.path + "/run.json");
      EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
      EXPECT_NE(record.find("\"build\":\"hardware\""), std::string::npos) << record;
      EXPECT_NE(record.find("\"status\":3,\"message\":\"Error - parallel port access failed: PP"), std::string::npos)
          << record;
    }
  }
}

// A run killed with the supply on leaves it on in the port; the next tool finds it there,
// switches it off and says so.
TEST(emulated_ppdev, supply_left_on_by_a_killed_run_is_switched_off_by_the_next) {
  scratch_dir dir;
  write_file_bytes(dir.path + "/in.hex", three_words_with_config());
  // In the programming pass, after the check's read of the device.
  std::string kill = "kill=" + std::to_string(check_increments() + 2);
  tool_result killed = run_in({"etchor", {"@/in.hex", "1", "0"}, kill, "", ""}, true, dir.path);
  EXPECT_EQ(killed.signal, SIGKILL);
  std::string latch = read_file(dir.path + "/latch");
  ASSERT_EQ(latch.size(), 1u);
  EXPECT_NE(latch[0] & 0x09, 0) << "killed with the supply on";

  tool_result next = run_in({"siphor", {"@/out.hex", "1", "0"}, "", "", ""}, true, dir.path);
  EXPECT_EQ(next.status, 0) << next.out;
  // The words programmed before the kill stay on the chip, as on a real part: not blank.
  EXPECT_EQ(without_checksum_lines(next.err), WARNING);
  EXPECT_EQ(read_file(dir.path + "/latch"), std::string(1, '\0'));
  EXPECT_EQ(last_summary(read_file(dir.path + "/kernel.log")).bit5, 0u);
}

// The two signals the C library keeps for its threads (it refuses handlers for them), sent
// mid-pass as another process would: the hardware build switches the supply off, says so and
// records the run before it ends by the signal, as it does for SIGTERM.
TEST(emulated_ppdev, library_kept_signals_end_the_run_with_the_supply_off) {
  for (int sig : {__SIGRTMIN, __SIGRTMIN + 1}) {
    SCOPED_TRACE(sig);
    scratch_dir dir;
    write_file_bytes(dir.path + "/in.hex", three_words_with_config());
    // The programming pass's second increment; --force leaves the check's out of the count.
    std::string kill = "kill=2:" + std::to_string(sig);
    tool_result r =
        run_in({"etchor", {"--force", "@/in.hex", "1", "0", "--record=@/run.json"}, kill, "", ""}, true, dir.path);
    EXPECT_EQ(r.signal, sig) << "status " << r.status << "\n" << r.err;
    std::string name = "signal " + std::to_string(sig);
    EXPECT_NE(r.err.find("etchor: stopped by " + name + " while programming word 0x0001 (2 of 3); the supply is off\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.path + "/latch"), std::string(1, '\0'));
    std::string record = read_file(dir.path + "/run.json");
    EXPECT_NE(record.find("\"status\":" + std::to_string(128 + sig) + ",\"message\":\"ended by " + name + "\""),
              std::string::npos)
        << record;
  }
}

// With standard output closed the port node must not become descriptor 1: every message
// would be a data transfer on the programmer's lines.
TEST(emulated_ppdev, closed_standard_output_never_reaches_the_port) {
  scratch_dir dir;
  write_file_bytes(dir.path + "/in.hex", three_words_with_config());
  tool_options options;
  options.env = {in_dir("PIC17SIM=chip=@/chip.hex", dir.path), "LD_PRELOAD=" + std::string(EMULATED_PPDEV),
                 in_dir("PIC17KERNEL=state=@,log=@/kernel.log", dir.path)};
  options.closed = {1};
  tool_result r = run_tool(hardware_tool("etchor"), {dir.path + "/in.hex", "1", "0"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path + "/parport0.transfers"), "");
  std::string kernel_log = read_file(dir.path + "/kernel.log");
  int descriptor = -1;
  size_t at = kernel_log.find("open /dev/parport0: descriptor ");
  ASSERT_NE(at, std::string::npos) << kernel_log;
  EXPECT_EQ(sscanf(kernel_log.c_str() + at, "open /dev/parport0: descriptor %d", &descriptor), 1);
  EXPECT_GT(descriptor, 2);
}

}  // namespace
