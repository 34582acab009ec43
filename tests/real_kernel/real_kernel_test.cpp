// The unchanged hardware build (build/etchor, build/siphor) on Debian's own kernel in a QEMU
// guest: parport, parport_pc, ppdev and lp as they really are, every register access passed
// through QEMU's isa-parallel device to the emulated kernel object in the QEMU process, with
// the virtual programmer behind it. One boot runs every case; each is compared with the
// virtual build on the same device, or, where the kernel refuses the port, with the emulated
// kernel told to refuse it the same way.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/real_kernel/guest_machine.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/start_up_text.h"
#include "tests/support/stop_line.h"
#include "tests/support/tool_process.h"

namespace {

// The data register as a case finds it.
enum found_rule { port_off, as_drivers_left_it, supply_left_on };

struct guest_case {
  const char *name;
  const char *setup;  // guest shell run before the case, with the port in no case's hands
  const char *user;   // "" for root, else the guest user the tool runs as
  // The tool and its arguments, at spaces; "@" is the run's directory. NAME-INSTALL is the
  // copy of NAME that the set-up installed in /run.
  const char *command;
  std::string sim;  // PIC17SIM of the case's programmer, "@" the run's directory
  // "": compared with the virtual build; else PIC17KERNEL of the emulated kernel that
  // refuses the port as the real one must.
  std::string refused_as;
  found_rule found = port_off;
  int signal = 0;  // sent once the programming pass has begun; compared with the run to its end
};

const guest_case cases[] = {
    {"no_parport_module", "", "", "siphor @/out.hex 1 0", "", "notable"},
    {"program", "load parport parport_pc ppdev", "", "etchor @/blink.hex 1 0 CONFIG", "chip=@/blink.chip.hex", "",
     as_drivers_left_it},
    {"read_back_all", "", "", "siphor @/out.hex 1 0 ALL", "chip=@/blink.chip.hex", ""},
    {"transmission_error", "", "", "etchor @/blink.hex 1 0", "chip=@/lost.chip.hex,fail=3", ""},
    {"verify_failure", "", "", "etchor @/blink.hex 1 0", "chip=@/weak.chip.hex,weak=0x21", ""},
    {"no_programmer", "", "", "siphor @/out.hex 1 0", "absent", ""},
    {"sigint_mid_pass", "", "", "etchor --force @/blink.hex 1 5000", "chip=@/int.chip.hex", "", port_off, SIGINT},
    {"sigterm_mid_pass", "", "", "etchor --force @/blink.hex 1 5000", "chip=@/term.chip.hex", "", port_off, SIGTERM},
    {"sigkill_mid_pass", "", "", "etchor --force @/blink.hex 1 5000", "chip=@/kill.chip.hex", "", port_off, SIGKILL},
    {"supply_left_on_by_the_killed_run", "", "", "siphor @/out.hex 1 0", "chip=@/blink.chip.hex", "", supply_left_on},
    // devtmpfs makes the node root's alone: the group is what a udev rule would set.
    {"not_in_group_lp", "chgrp lp /dev/parport0 && chmod 0660 /dev/parport0", "nobody", "siphor @/out.hex 1 0", "",
     "node=eacces"},
    {"in_group_lp", "", "lpuser", "etchor @/blink.hex 1 0", "chip=@/group.chip.hex", ""},
    {"lp_holds_the_port", "load lp", "", "siphor @/out.hex 1 0", "", "lp"},
    // The installs of README: the file read back is the user's, made after the drop.
    {"setgid_lp_install",
     "rmmod lp && cp /tools/siphor /run/siphor-lp && chgrp lp /run/siphor-lp && chmod 2755 /run/siphor-lp", "nobody",
     "siphor-lp @/out.hex 1 0", "chip=@/blink.chip.hex", ""},
    {"direct_io_as_root", "rmmod ppdev", "", "etchor @/blink.hex 1 0", "chip=@/direct.chip.hex", ""},
    {"direct_io_refused_to_a_user", "", "nobody", "siphor @/out.hex 1 0", "", "node=missing"},
    {"setuid_root_install", "cp /tools/siphor /run/siphor-root && chmod 4755 /run/siphor-root", "nobody",
     "siphor-root @/out.hex 1 0", "chip=@/direct.chip.hex", ""},
};

void PrintTo(const guest_case &c, std::ostream *os) { *os << c.name; }

std::string in_dir(std::string text, const std::string &dir) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
    text.replace(at, 1, dir);
  return text;
}

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The guest's list of cases, for its /init: case N is the N-th line of the programmer's.
std::string guest_script() {
  std::string script;
  unsigned number = 0;
  for (const guest_case &c : cases) {
    ++number;
    if (*c.setup != '\0') script += "{ " + std::string(c.setup) + "; } || echo '@@@ set-up failed: " + c.name + "'\n";
    std::string command = in_dir(c.command, "/run");
    command = (command.find('-') < command.find(' ') ? "/run/" : "/tools/") + command;
    if (*c.user != '\0') command = std::string("su -s /bin/sh ") + c.user + " -c '" + command + "'";
    std::string signal = c.signal != 0 ? std::to_string(c.signal) + " " : "";
    script += std::string(c.signal != 0 ? "run_signalled " : "run_case ") + c.name + " " + std::to_string(number) +
              " " + signal + command + "\n";
  }
  return script;
}

// Each with its log, for the programmer's state at the case's end.
std::string programmer_lines(const std::string &dir) {
  std::string lines;
  for (const guest_case &c : cases)
    lines += in_dir(c.sim, dir) + (c.sim.empty() ? "" : ",") + "log=" + dir + "/" + c.name + ".log\n";
  return lines;
}

// What the emulated kernel in the QEMU process wrote of case N: its start and its end.
struct case_log {
  bool started = false;
  unsigned found = 0;  // the data register when the case started
  unsigned long accesses = 0;
  double seconds = 0;
  unsigned long supply_switched_on = 0;
};

case_log log_of_case(const std::string &kernel_log, unsigned number) {
  case_log log;
  std::string prefix = "case " + std::to_string(number) + ": ";
  size_t at = kernel_log.find(prefix + "started, data=0x");
  if (at == std::string::npos) return log;
  log.started = sscanf(kernel_log.c_str() + at + prefix.size(), "started, data=0x%x", &log.found) == 1;
  at = kernel_log.find(prefix, at + 1);
  if (at != std::string::npos)
    sscanf(kernel_log.c_str() + at + prefix.size(),
           "%lu register accesses in %lf s, %*f per second, supply switched on %lu", &log.accesses, &log.seconds,
           &log.supply_switched_on);
  return log;
}

// One boot of the guest for every case, and the same cases run on the host beside it.
struct suite_state {
  std::string root = make_temp_dir();
  std::string guest_files = root + "/guest", hw = root + "/hardware", sim = root + "/virtual";
  guest_boot boot;
  std::string kernel_log;
  // Per case: the virtual build's run or the emulated kernel's, and the out.hex it left.
  std::vector<tool_result> host_runs;
  std::vector<std::string> host_files;
  ~suite_state() { std::filesystem::remove_all(root); }
};

guest_machine the_machine;
suite_state *state = nullptr;

class real_kernel : public testing::TestWithParam<guest_case> {
 public:
  static void SetUpTestSuite() {
    state = new suite_state;
    suite_state &s = *state;
    for (const std::string &dir : {s.guest_files, s.guest_files + "/run", s.hw, s.sim})
      std::filesystem::create_directories(dir);
    std::string blink = read_file(std::string(EXAMPLES_DIR) + "/blink.hex");
    write_file_bytes(s.guest_files + "/run/blink.hex", blink);
    write_file_bytes(s.sim + "/blink.hex", blink);
    write_file_bytes(s.guest_files + "/init", read_file(std::string(REAL_KERNEL_DIR) + "/guest_init.sh"));
    write_file_bytes(s.guest_files + "/machine.sh", read_file(std::string(REAL_KERNEL_DIR) + "/parport_machine.sh"));
    write_file_bytes(s.guest_files + "/cases.sh", guest_script());
    write_file_bytes(s.hw + "/cases", programmer_lines(s.hw));
    guest_machine machine = the_machine;
    machine.module_names = {"parport", "parport_pc", "ppdev", "lp"};
    machine.programs = {hardware_tool("etchor"), hardware_tool("siphor")};
    // LPT1 is the programmer's port, LPT2 the case port.
    machine.devices = {"-chardev", "parallel,id=lpt1,path=/dev/parport0",
                       "-device",  "isa-parallel,chardev=lpt1,iobase=0x378,irq=7",
                       "-chardev", "parallel,id=lpt2,path=/dev/parport1",
                       "-device",  "isa-parallel,chardev=lpt2,iobase=0x278,irq=5"};
    // Before any case the firmware and the drivers' probes meet no programmer.
    machine.environment = {"LD_PRELOAD=" + std::string(EMULATED_PPDEV), "PIC17SIM=absent",
                           "PIC17KERNEL=log=" + s.hw + "/kernel.log,cases=" + s.hw + "/cases"};
    s.boot = boot_guest(machine, s.guest_files, s.root);
    s.kernel_log = read_file(s.hw + "/kernel.log");

    unsigned number = 0;
    for (const guest_case &c : cases) {
      ++number;
      std::filesystem::remove(s.sim + "/out.hex");
      tool_options options;
      std::vector<std::string> args = words_of(in_dir(c.command, s.sim));
      std::string tool = args[0].substr(0, args[0].find('-'));
      args.erase(args.begin());
      if (c.refused_as.empty()) {
        // The virtual build meets the port as the guest's tool did.
        char found[16];
        snprintf(found, sizeof found, "data=0x%02X", log_of_case(s.kernel_log, number).found);
        std::string sim = in_dir(c.sim, s.sim);
        options.env = {"PIC17SIM=" + sim + (sim.empty() ? "" : ",") + found};
        s.host_runs.push_back(run_tool(sim_tool(tool), args, options));
      } else {
        options.env = {"LD_PRELOAD=" + std::string(EMULATED_PPDEV), "PIC17SIM=" + in_dir(c.sim, s.sim),
                       "PIC17KERNEL=" + c.refused_as};
        s.host_runs.push_back(run_tool(hardware_tool(tool), args, options));
      }
      s.host_files.push_back(file_exists(s.sim + "/out.hex") ? read_file(s.sim + "/out.hex") : "(none)");
    }

    // Each case's data register as found and its accesses; the chain's rate over the runs at
    // delay 0, where the tools wait for nothing but the port.
    std::cout << "guest boot with every case: " << s.boot.seconds << " s\n";
    unsigned long accesses = 0;
    double seconds = 0;
    number = 0;
    for (const guest_case &c : cases) {
      case_log log = log_of_case(s.kernel_log, ++number);
      printf("%s: data register 0x%02X, %lu register accesses in %.3f s\n", c.name, log.found, log.accesses,
             log.seconds);
      std::vector<std::string> words = words_of(c.command);
      if (log.accesses == 0 || words.size() < 4 || words[3] != "0") continue;
      accesses += log.accesses;
      seconds += log.seconds;
    }
    fflush(stdout);
    if (seconds > 0)
      std::cout << "register accesses through the chain at delay 0: " << accesses << " in " << seconds << " s, "
                << static_cast<unsigned long>(accesses / seconds) << " per second\n";
  }

  static void TearDownTestSuite() {
    delete state;
    state = nullptr;
  }
};

TEST_P(real_kernel, same_as_on_the_host) {
  const guest_case &c = GetParam();
  suite_state &s = *state;
  ASSERT_TRUE(s.boot.completed) << s.boot.console;
  EXPECT_EQ(s.boot.console.find("@@@ set-up failed: " + std::string(c.name) + "\n"), std::string::npos);
  unsigned number = 1;
  while (std::string(cases[number - 1].name) != c.name) ++number;
  const guest_record *guest = nullptr;
  for (const auto &r : s.boot.records)
    if (r.name == c.name) guest = &r;
  ASSERT_NE(guest, nullptr) << s.boot.console;
  const tool_result &host = s.host_runs[number - 1];
  ASSERT_EQ(host.signal, 0);
  case_log log = log_of_case(s.kernel_log, number);
  ASSERT_TRUE(log.started) << s.kernel_log;
  if (!c.refused_as.empty()) {
    EXPECT_EQ(guest->status, host.status);
    EXPECT_EQ(guest->out, host.out);
    // Both are the hardware build: refused before the port is touched, they say the same.
    EXPECT_EQ(guest->err, host.err);
    EXPECT_EQ(log.accesses, 0u) << "a refused tool touched the port";
    return;
  }
  if (c.signal != 0) {
    // Ended by that very signal, with what the run to its end printed up to the pass; the
    // supply off first unless the signal was SIGKILL.
    EXPECT_EQ(guest->status, 128 + c.signal);
    const std::string pass = "Programming user data area...\n";
    EXPECT_EQ(guest->out, host.out.substr(0, host.out.find(pass) + pass.size()));
    // On standard error: how long the delay makes a microsecond, as measured, the device the
    // identification found and, after the power-down, where the signal stopped the run; the
    // checksum lines aside.
    const std::string slow = "Warning - delay constant 5000 makes 1 us last ";
    EXPECT_EQ(guest->err.substr(0, slow.size()), slow);
    std::string err = without_checksum_lines(guest->err);
    std::string stopped = c.signal == SIGKILL ? "" : take_last_line(err);
    EXPECT_EQ(err.substr(err.find('\n') + 1), NEW_DEVICE_ID_REPORT) << guest->err;
    if (c.signal != SIGKILL) {
      const char *name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
      // Forced (the check's read of the whole part would take minutes at this delay), every
      // one of the 43 words of blink.hex's span is programmed.
      EXPECT_TRUE(is_stop_line_in_pass(stopped, "etchor", name, "programming", 43)) << guest->err;
    }
    std::string summary = read_file(s.hw + "/" + c.name + ".log");
    EXPECT_NE(summary.find(c.signal == SIGKILL ? "summary: supply ON" : "summary: supply off"), std::string::npos)
        << summary;
    EXPECT_GT(log.supply_switched_on, 0u) << "the signal came before the supply was on";
    return;
  }
  EXPECT_EQ(guest->status, host.status);
  EXPECT_EQ(guest->out, host.out);
  // The guest's port times its waits, so the clock keeps them and delay 0 draws no warning.
  EXPECT_EQ(without_checksum_lines(guest->err), without_checksum_lines(host.err));
  EXPECT_GT(log.accesses, 0u);
  if (c.found == port_off) {
    EXPECT_EQ(log.found, 0x00u) << "the run before left the supply on";
  }
  if (c.found == supply_left_on) {
    EXPECT_NE(log.found & 0x09u, 0u) << "the killed run left the supply off";
  }
  // Whole HEX files: a difference is reported by its size, not printed.
  std::string chip = in_dir(c.sim, "").substr(0, in_dir(c.sim, "").find(','));
  if (chip.rfind("chip=", 0) == 0) {
    std::string hw_path = s.hw + chip.substr(5), sim_path = s.sim + chip.substr(5);
    EXPECT_EQ(file_exists(hw_path), file_exists(sim_path));
    std::string hw_chip = read_file(hw_path), sim_chip = read_file(sim_path);
    EXPECT_TRUE(hw_chip == sim_chip) << "the device differs: " << hw_chip.size() << " bytes against "
                                     << sim_chip.size();
  }
  if (guest->has_file && *c.user != '\0') {
    EXPECT_EQ(guest->file_owner, std::string(c.user) == "nobody" ? 65534 : 1000) << "written before the drop";
  }
  std::string guest_file = guest->has_file ? guest->file : "(none)";
  const std::string &host_file = s.host_files[number - 1];
  EXPECT_TRUE(guest_file == host_file) << "the file read back differs: " << guest_file.size() << " bytes against "
                                       << host_file.size();
}

INSTANTIATE_TEST_SUITE_P(real_kernel, real_kernel, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<guest_case> &p) { return p.param.name; });

}  // namespace

// Without what the guest needs the group is skipped, saying what is missing.
int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef REAL_KERNEL_SANITIZED
  std::cout << "real_kernel: skipped: the sanitizer build's emulated kernel object cannot load into QEMU; the plain "
               "build runs this group\n";
  return 77;
#endif
  std::string missing;
  find_guest_programs(the_machine, missing);
  find_debian_parport_kernel(the_machine, missing);
  if (!missing.empty()) {
    std::cout << "real_kernel: skipped: missing " << missing << "\n";
    return 77;
  }
  return RUN_ALL_TESTS();
}
