// The Linux port backend against a fake of its system calls: which node it takes and how,
// what it says when it cannot, one ioctl per register access, direct I/O as the fallback,
// and a register access that fails at run time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hex/device_image.h"
#include "link/port_lines.h"
#include "port/direct_io_port.h"
#include "port/linux_port_calls.h"
#include "port/port_interface.h"
#include "port/port_registers.h"
#include "port/ppdev_port.h"
#include "port/proc_port_table.h"
#include "tests/support/tool_process.h"

namespace {

const int FAKE_FD = 42;

// What the fake system calls did, and how they are to fail: by step name ("open",
// "PPCLAIM", "PPWDATA", "ioperm", ...), an errno and how many calls fail (-1: all).
struct fake_calls {
  std::vector<std::string> log;
  int log_fd = -1;  // in a child process the log goes to the parent through this pipe
  struct failure {
    int error;
    int times;
  };
  std::map<std::string, failure> failures;
  uint8_t reads = 0x5A;  // what every register read gives
};
fake_calls fake;

void note(const std::string &entry) {
  fake.log.push_back(entry);
  if (fake.log_fd >= 0) {
    std::string line = entry + "\n";
    ssize_t ignored = write(fake.log_fd, line.data(), line.size());
    (void)ignored;
  }
}

bool fails(const std::string &step) {
  auto f = fake.failures.find(step);
  if (f == fake.failures.end() || f->second.times == 0) return false;
  if (f->second.times > 0) f->second.times--;
  errno = f->second.error;
  return true;
}

std::string hex2(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string request_name(unsigned long request) {
  const std::pair<unsigned long, const char *> names[] = {
      {PPEXCL, "PPEXCL"},       {PPCLAIM, "PPCLAIM"},       {PPRELEASE, "PPRELEASE"},
      {PPRDATA, "PPRDATA"},     {PPWDATA, "PPWDATA"},       {PPRSTATUS, "PPRSTATUS"},
      {PPRCONTROL, "PPRCONTROL"}, {PPWCONTROL, "PPWCONTROL"}};
  for (const auto &n : names)
    if (n.first == request) return n.second;
  return "ioctl?";
}

int fake_open(const char *path, int flags) {
  note(std::string("open ") + path + ((flags & O_ACCMODE) == O_RDWR ? " rw" : " ?"));
  return fails("open") ? -1 : FAKE_FD;
}

int fake_close(int fd) {
  note("close " + std::to_string(fd));
  return 0;
}

int fake_ioctl(int fd, unsigned long request, void *argument) {
  std::string name = request_name(request);
  bool is_write = request == PPWDATA || request == PPWCONTROL;
  auto *byte = static_cast<unsigned char *>(argument);
  note(name + (is_write ? " " + hex2(*byte) : "") + (fd == FAKE_FD ? "" : " wrong fd"));
  if (fails(name)) return -1;
  if (request == PPRDATA || request == PPRSTATUS) *byte = fake.reads;
  // The kernel's soft copy of the control register, bits 4 to 7 reading 0.
  if (request == PPRCONTROL) *byte = fake.reads & 0x0F;
  return 0;
}

int fake_ioperm(unsigned long from, unsigned long count, int turn_on) {
  char text[48];
  snprintf(text, sizeof text, "ioperm 0x%04lx %lu %d", from, count, turn_on);
  note(text);
  return fails("ioperm") ? -1 : 0;
}

uint8_t fake_inb(uint16_t address) {
  char text[24];
  snprintf(text, sizeof text, "inb 0x%04x", address);
  note(text);
  return fake.reads;
}

void fake_outb(uint8_t value, uint16_t address) {
  char text[24];
  snprintf(text, sizeof text, "outb 0x%04x %02X", address, value);
  note(text);
}

using log_lines = std::vector<std::string>;

class LinuxBackend : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = linux_port;
    linux_port = {
        .open_node = fake_open,
        .close_node = fake_close,
        .ioctl_node = fake_ioctl,
        .ioperm_range = fake_ioperm,
        .in_byte = fake_inb,
        .out_byte = fake_outb,
    };
    fake = fake_calls{};
    root_ = make_temp_dir();
    mkdir((root_ + "/proc").c_str(), 0777);
    mkdir((root_ + "/dev").c_str(), 0777);
    set_port_table_root((root_ + "/proc").c_str());
    set_parport_dev_root((root_ + "/dev").c_str());
    set_base(0, "632\t1656\n");
    set_base(1, "888\t1912\n");
  }
  void TearDown() override {
    finish();
    linux_port = saved_;
    set_port_table_root("/proc/sys/dev/parport");
    set_parport_dev_root("/dev");
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void set_base(int n, const std::string &text) {
    std::string dir = root_ + "/proc/parport" + std::to_string(n);
    mkdir(dir.c_str(), 0777);
    write_file_bytes(dir + "/base-addr", text);
  }
  std::string node(int n) const { return root_ + "/dev/parport" + std::to_string(n); }
  void fail(const std::string &step, int error, int times = -1) { fake.failures[step] = {error, times}; }

  // Through the port layer, which tries ppdev and then direct I/O, both finding the port at
  // `base` in the fixture's table. Returns the reason, or "" when the port was taken.
  std::string acquire(int lpt, unsigned base) {
    struct port_location where {};
    char reason[512] = "";
    enum port_acquire_result result = port_acquire(lpt, &where, reason, sizeof reason);
    char location[32];
    snprintf(location, sizeof location, "base address 0x%4.4x", base);
    EXPECT_EQ(std::string(where.text), location);
    if (result == PORT_TAKEN) return "";
    return reason[0] != '\0' ? reason : "refused without a reason";
  }
  // Straight to an instance, as the port layer calls it.
  static uint8_t read(const port_interface &port, unsigned reg) {
    uint8_t value = 0;
    const char *call = "";
    EXPECT_EQ(port.read(reg, &value, &call), 0) << call;
    return value;
  }
  static int write(const port_interface &port, unsigned reg, uint8_t value) {
    const char *call = "";
    return port.write(reg, value, &call);
  }
  static void finish() {
    ppdev_port.finish(false);
    direct_io_port.finish(false);
  }

  linux_port_calls saved_;
  std::string root_;
};

TEST_F(LinuxBackend, ClaimsTheMatchingNodeExclusivelyAndUsesOneIoctlPerAccess) {
  ASSERT_EQ(acquire(2, 0x378), "");
  ASSERT_EQ(port_acquired(), &ppdev_port);
  EXPECT_EQ(fake.log, (log_lines{"open " + node(1) + " rw", "PPEXCL", "PPCLAIM"}));

  fake.log.clear();
  port_write_byte(PORT_DATA, 0x09);
  EXPECT_EQ(port_read_byte(PORT_STATUS), 0x5A);
  port_write_byte(PORT_CONTROL, 0x0D);
  port_write_byte(PORT_CONTROL, 0x0D);  // the same value again is written again
  port_write_byte(PORT_CONTROL, 0xFF);  // bit 5 would turn the data port round
  EXPECT_EQ(port_read_byte(PORT_CONTROL), 0x0A);
  EXPECT_EQ(port_read_byte(PORT_DATA), 0x5A);
  EXPECT_EQ(fake.log, (log_lines{"PPWDATA 09", "PPRSTATUS", "PPWCONTROL 0D", "PPWCONTROL 0D", "PPWCONTROL DF",
                                 "PPRCONTROL", "PPRDATA"}));

  fake.log.clear();
  ppdev_port.finish(false);
  ppdev_port.finish(false);
  EXPECT_EQ(fake.log, (log_lines{"PPRELEASE", "close 42"}));
}

TEST_F(LinuxBackend, ReasonsWhenThePortCannotBeUsed) {
  const char *dash = " \u2014 ";
  struct refusal {
    const char *name;
    std::map<std::string, int> errors;  // failing steps
    std::string reason;                 // after the node's name
    log_lines calls;                    // after the open
  };
  const std::string modules = std::string(dash) + "load the ppdev and parport_pc modules";
  const std::string no_driver = std::string(dash) + "no driver is behind the node: load the ppdev module";
  const std::string group = std::string(dash) + "add yourself to group lp";
  const std::string no_root = std::string("; direct I/O: Operation not permitted") + dash +
                              "needs root (CAP_SYS_RAWIO), and under kernel lockdown even root is refused";
  const refusal cases[] = {
      {"no_node_no_ioperm", {{"open", ENOENT}, {"ioperm", ENOSYS}},
       ": No such file or directory" + modules + "; direct I/O: Function not implemented" + dash +
           "this kernel has no ioperm",
       {"ioperm 0x0278 3 1"}},
      {"no_driver_behind_the_node", {{"open", ENXIO}, {"ioperm", EPERM}},
       ": No such device or address" + no_driver + no_root, {"ioperm 0x0278 3 1"}},
      {"not_in_group_lp", {{"open", EACCES}, {"ioperm", EPERM}}, ": Permission denied" + group + no_root,
       {"ioperm 0x0278 3 1"}},
      // lp, or another tool, registered on the port: never taken round ppdev's back.
      {"another_driver_registered", {{"PPCLAIM", ENXIO}},
       ": PPCLAIM: No such device or address" + std::string(dash) +
           "another driver has the port (the lp printer driver takes every port: modprobe -r lp, or blacklist lp; "
           "or another tool has it through ppdev)",
       {"PPEXCL", "PPCLAIM", "close 42"}},
      {"claim_out_of_memory", {{"PPCLAIM", ENOMEM}}, ": PPCLAIM: Cannot allocate memory",
       {"PPEXCL", "PPCLAIM", "close 42"}},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.name);
    fake = fake_calls{};
    for (const auto &e : c.errors) fail(e.first, e.second);
    EXPECT_EQ(acquire(1, 0x278), node(0) + c.reason);
    log_lines after_open(fake.log.begin() + 1, fake.log.end());
    EXPECT_EQ(after_open, c.calls);
    // Nothing is held afterwards: no register is reached and finishing releases nothing.
    fake.log.clear();
    EXPECT_NE(write(ppdev_port, 0, 0x00), 0);
    EXPECT_NE(write(direct_io_port, 0, 0x00), 0);
    finish();
    EXPECT_EQ(fake.log, log_lines{});
  }
}

TEST_F(LinuxBackend, DirectIoWhenNoNodeCanBeUsed) {
  fail("open", ENOENT);
  ASSERT_EQ(acquire(2, 0x378), "");
  ASSERT_EQ(port_acquired(), &direct_io_port);
  EXPECT_EQ(fake.log, (log_lines{"open " + node(1) + " rw", "ioperm 0x0378 3 1"}));
  fake.log.clear();
  EXPECT_EQ(write(direct_io_port, 0, 0x08), 0);
  EXPECT_EQ(read(direct_io_port, 1), 0x5A);
  EXPECT_EQ(write(direct_io_port, 2, 0x0D), 0);
  EXPECT_EQ(write(direct_io_port, 2, 0x2D), 0);  // never the data port turned round
  EXPECT_EQ(read(direct_io_port, 2), 0x5A);
  direct_io_port.finish(false);
  EXPECT_EQ(fake.log, (log_lines{"outb 0x0378 08", "inb 0x0379", "outb 0x037a 0D", "outb 0x037a 0D", "inb 0x037a",
                                 "ioperm 0x0378 3 0"}));
}

TEST_F(LinuxBackend, RealNodesThatAreNoPorts) {
  linux_port.open_node = saved_.open_node;
  linux_port.close_node = saved_.close_node;
  linux_port.ioctl_node = saved_.ioctl_node;
  fail("ioperm", ENOSYS);
  EXPECT_EQ(acquire(1, 0x278), node(0) + ": No such file or directory \u2014 load the ppdev and parport_pc "
                                         "modules; direct I/O: Function not implemented \u2014 this kernel "
                                         "has no ioperm");
  // A plain file in the node's place opens but takes no ppdev ioctl.
  write_file_bytes(node(1), "");
  EXPECT_EQ(acquire(2, 0x378), node(1) + ": PPEXCL: Inappropriate ioctl for device");
}

// ---- A register access that fails while the tool runs ----

struct child_outcome {
  int status = -1;
  std::string err;
  log_lines calls;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Runs `body` in a child process whose stderr and fake-call log come back to the test.
child_outcome run_in_child(const std::function<void()> &body) {
  int err[2], log[2];
  if (pipe(err) != 0 || pipe(log) != 0) return {};
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(log[0]);
    fake.log_fd = log[1];
    body();
    _exit(0);
  }
  close(err[1]);
  close(log[1]);
  child_outcome outcome;
  outcome.err = read_all(err[0]);
  std::string lines = read_all(log[0]);
  close(err[0]);
  close(log[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  outcome.calls = lines_of(lines);
  return outcome;
}

// The run guard's power-down, as the tools give it.
void power_down_and_idle(const struct programmer_link *link) {
  supply_off(link);
  set_lines_low();
}

// The tool's state with the supply switched on through the real port layer; from then on
// `step` fails `times` times (-1: always), and `access` runs into it.
void supply_on_then(const std::string &step, int times, const std::function<void()> &access) {
  struct port_location where {};
  char reason[256];
  if (port_acquire(2, &where, reason, sizeof reason) != PORT_TAKEN) _exit(90);
  static const struct programmer_link link = {
      .delay_constant = 0, .waits = WAITS_COUNTED, .port_needs_real_time = false};
  port_set_supply(DATA_SUPPLY_LINES, power_down_and_idle, &link);
  port_write_byte(PORT_DATA, 0x08);
  port_write_byte(PORT_DATA, 0x09);
  fake.failures[step] = {EIO, times};
  access();
  _exit(91);  // a failed access must not come back to the tool
}

// The calls from the first failing one on.
log_lines from(const log_lines &calls, const std::string &first) {
  for (size_t i = 0; i < calls.size(); i++)
    if (calls[i] == first) return log_lines(calls.begin() + static_cast<long>(i), calls.end());
  return {"no " + first + " in the log"};
}

TEST_F(LinuxBackend, FailedAccessEndsTheRunWithTheSupplyOffAttempted) {
  struct runtime_case {
    const char *name;
    std::string step;
    int times;  // -1: the port is gone for good
    std::function<void()> access;
    std::string first_call;
    std::string message;
    log_lines shutdown;  // the calls after the failing one
  };
  // supply_off(&test_link), then set_lines_low, then the port is let go.
  const log_lines power_down = {"PPRCONTROL", "PPWCONTROL 0B", "PPWDATA 08", "PPWDATA 00", "PPWDATA 00",
                                "PPRCONTROL", "PPWCONTROL 0B", "PPRELEASE", "close 42"};
  const runtime_case cases[] = {
      {"write_fails_once", "PPWDATA", 1, [] { port_write_byte(PORT_DATA, 0x0B); }, "PPWDATA 0B",
       "PPWDATA: Input/output error", power_down},
      {"port_gone_for_good", "PPWDATA", -1, [] { port_write_byte(PORT_DATA, 0x0B); }, "PPWDATA 0B",
       "PPWDATA: Input/output error", power_down},
      {"status_read_fails", "PPRSTATUS", -1, [] { port_read_byte(PORT_STATUS); }, "PPRSTATUS",
       "PPRSTATUS: Input/output error", power_down},
      {"control_write_fails", "PPWCONTROL", 1, [] { port_write_byte(PORT_CONTROL, 0x0C); }, "PPWCONTROL 0C",
       "PPWCONTROL: Input/output error", power_down},
  };
  for (const runtime_case &c : cases) {
    SCOPED_TRACE(c.name);
    fake = fake_calls{};
    child_outcome outcome = run_in_child([&] { supply_on_then(c.step, c.times, c.access); });
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err, "Error - parallel port access failed: " + c.message + "\n");
    log_lines expected = {c.first_call};
    expected.insert(expected.end(), c.shutdown.begin(), c.shutdown.end());
    EXPECT_EQ(from(outcome.calls, c.first_call), expected);
  }
}

}  // namespace
