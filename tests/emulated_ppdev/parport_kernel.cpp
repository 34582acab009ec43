#include "tests/emulated_ppdev/parport_kernel.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/settings.h"
#include "sim/virtual_programmer.h"
#include "tests/emulated_ppdev/kernel_settings.h"

namespace emu {

namespace {

const char proc_root[] = "/proc/sys/dev/parport";
const char node_prefix[] = "/dev/parport";
const int table_ports = 3;  // the port table the tools read: parport0 to parport2
const int case_port = 1;    // with cases=: /dev/parport1

const uint8_t DATA_SUPPLY = 0x09;        // Vdd and Vpp, as the programmer is wired
const uint8_t CONTROL_REVERSE = 0x20;    // parport_pc: data port turned round to input
const uint8_t CONTROL_SOFT_BITS = 0x0F;  // what PPWCONTROL changes and PPRCONTROL shows

// An open /dev/parportN, as ppdev's struct pp_struct.
struct node {
  int minor = 0;
  bool exclusive = false;   // PPEXCL given
  bool registered = false;  // the first PPCLAIM registered the device
  bool claimed = false;
  int registration_lock = -1;
  bool case_port = false;  // the guest's case port (cases=)
  uint8_t case_data = 0;
};

// The run of one guest case, for its line in the log.
struct case_run {
  unsigned number = 0;  // 0: none started
  unsigned long accesses_before = 0, supply_on_before = 0;
  double first_access_s = 0, last_access_s = 0;
};

struct kernel {
  kernel_settings settings;
  vp::sim_settings programmer;  // PIC17SIM as given, for the port table
  uint8_t own_latch = 0;
  uint8_t *latch = &own_latch;  // the data register; in DIR/latch with state=
  // parport_pc's soft copy of the control register and the data port's direction.
  uint8_t control = 0x0C;
  bool reversed = false;
  // Devices registered on each port by this process, and whether one of them is exclusive.
  int registered[table_ports] = {0, 0, 0};
  bool exclusive[table_ports] = {false, false, false};
  bool programmer_taken = false;
  std::map<int, node> nodes;
  unsigned long ioctls = 0;
  unsigned long reads = 0, writes = 0, excl = 0, claims = 0, releases = 0;
  unsigned long reverse_writes = 0, supply_switched_on = 0;
  std::vector<std::string> cases;  // the lines of cases=FILE
  case_run current_case;
};

kernel *the_kernel = nullptr;

void log_line(const std::string &line) {
  if (the_kernel != nullptr) append_log_line(the_kernel->settings.log_path, line);
}

const char *errno_name(int error) {
  switch (error) {
    case ENOENT:
      return "ENOENT";
    case EACCES:
      return "EACCES";
    case ENXIO:
      return "ENXIO";
    case EINVAL:
      return "EINVAL";
    case EPERM:
      return "EPERM";
    case EIO:
      return "EIO";
    case ENOTTY:
      return "ENOTTY";
    default:
      return strerror(error);
  }
}

// A key= press: the hardware build's keyboard reads standard input only, so the key goes
// into the pipe the tool reads it from.
void key_into_standard_input(int key) {
  struct stat input;
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode)) {
    log_line("key= needs standard input on a pipe: key dropped");
    return;
  }
  int fd = real().openat(AT_FDCWD, "/proc/self/fd/0", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char c = static_cast<char>(key);
  ssize_t ignored = write(fd, &c, 1);
  (void)ignored;
  real().close(fd);
}

// The data latch of state=DIR, kept across processes: a run killed with the supply on
// leaves it on for the next. A fresh file starts as data= says.
uint8_t *shared_latch(const std::string &dir, uint8_t fresh) {
  std::string path = dir + "/latch";
  int fd = real().openat(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) refuse("PIC17KERNEL", path + ": " + strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || (st.st_size == 0 && write(fd, &fresh, 1) != 1))
    refuse("PIC17KERNEL", path + ": " + strerror(errno));
  void *mapped = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  real().close(fd);
  if (mapped == MAP_FAILED) refuse("PIC17KERNEL", path + ": " + strerror(errno));
  return static_cast<uint8_t *>(mapped);
}

kernel &started() {
  if (the_kernel != nullptr) return *the_kernel;
  kernel *k = new kernel;
  const char *kernel_text = getenv("PIC17KERNEL");
  std::string refused = parse_kernel_settings(kernel_text != nullptr ? kernel_text : "", k->settings);
  if (!refused.empty()) refuse("PIC17KERNEL", refused);
  const char *sim_text = getenv("PIC17SIM");
  std::string programmer = sim_text != nullptr ? sim_text : "";
  refused = vp::parse_settings(programmer, k->programmer);
  if (!refused.empty()) refuse("PIC17SIM", refused);
  k->own_latch = k->programmer.data;
  if (!k->settings.state_dir.empty()) k->latch = shared_latch(k->settings.state_dir, k->programmer.data);
  char data[16];
  snprintf(data, sizeof data, "data=0x%02X", *k->latch);
  std::string model = without_data_setting(programmer);
  refused = vp::configure(model + (model.empty() ? "" : ",") + data);
  if (!refused.empty()) refuse("PIC17SIM", refused);
  vp::set_key_sink(key_into_standard_input);
  if (!k->settings.cases_path.empty()) {
    std::ifstream file(k->settings.cases_path);
    if (!file) refuse("PIC17KERNEL", k->settings.cases_path + ": cannot be read");
    for (std::string line; std::getline(file, line);) k->cases.push_back(line);
  }
  the_kernel = k;
  return *k;
}

// parportN under /proc/sys/dev/parport, or /dev/parportN: N, else -1.
int port_number(const char *text) {
  if (*text < '0' || *text > '9') return -1;
  int n = 0;
  while (*text >= '0' && *text <= '9' && n < 1000) n = n * 10 + (*text++ - '0');
  return *text == '\0' ? n : -1;
}

bool in_table(const kernel &k, int n) {
  return !k.settings.no_table && n >= 0 && n < table_ports && k.programmer.ports[n] != 0;
}

// As drivers/parport/procfs.c writes it: "%lu\t%lu\n", the base and the ECR base (0 for
// none). On-board ports have their ECR 0x400 above the base; PCIe cards commonly show it
// 0x10 below (0xd010 and 0xd000).
int open_base_addr(const kernel &k, int n, int flags) {
  if (!in_table(k, n)) return fail(ENOENT);
  unsigned base = k.programmer.ports[n];
  unsigned ecr = base < 0x400 ? base + 0x400 : base - 0x10;
  char text[32];
  int length = snprintf(text, sizeof text, "%u\t%u\n", base, ecr);
  int fd = memfd_create("base-addr", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  if (write(fd, text, static_cast<size_t>(length)) != length || lseek(fd, 0, SEEK_SET) != 0) {
    int error = errno;
    real().close(fd);
    return fail(error);
  }
  return fd;
}

int open_node(kernel &k, int n, int flags) {
  std::string name = std::string(node_prefix) + std::to_string(n);
  if (!k.settings.cases_path.empty() && n == case_port) {
    int fd = real().openat(AT_FDCWD, "/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0) return -1;
    node opened;
    opened.minor = n;
    opened.case_port = true;
    k.nodes[fd] = opened;
    log_line("open " + name + ": the case port, descriptor " + std::to_string(fd));
    return fd;
  }
  if (k.settings.node_error != 0 || !in_table(k, n)) {
    int error = k.settings.node_error != 0 ? k.settings.node_error : ENOENT;
    log_line("open " + name + ": " + errno_name(error));
    return fail(error);
  }
  // What write() would send through the port (a data transfer on its lines) lands in the
  // backing file, where a test can see it.
  int cloexec = flags & O_CLOEXEC;
  int fd = k.settings.state_dir.empty()
               ? real().openat(AT_FDCWD, "/dev/null", O_RDWR | cloexec)
               : real().openat(AT_FDCWD, (k.settings.state_dir + "/parport" + std::to_string(n) + ".transfers").c_str(),
                               O_WRONLY | O_APPEND | O_CREAT | cloexec, 0666);
  if (fd < 0) return -1;
  node opened;
  opened.minor = n;
  k.nodes[fd] = opened;
  log_line("open " + name + ": descriptor " + std::to_string(fd));
  return fd;
}

// drivers/parport/share.c: an exclusive device only on a port with no other device, and no
// device at all beside an exclusive one. Another process's devices are the flock on
// DIR/parportN.lock.
int register_device(kernel &k, node &n) {
  const char *refusal = nullptr;
  if (k.exclusive[n.minor])
    refusal = "an exclusive device is registered";
  else if (n.exclusive && k.settings.lp)
    refusal = "exclusive access refused: lp is registered";
  else if (n.exclusive && k.registered[n.minor] > 0)
    refusal = "exclusive access refused: another device is registered";
  int lock = -1;
  if (refusal == nullptr && !k.settings.state_dir.empty()) {
    std::string path = k.settings.state_dir + "/parport" + std::to_string(n.minor) + ".lock";
    lock = real().openat(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0 || flock(lock, (n.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      refusal = "another process has a device registered on the port";
      if (lock >= 0) real().close(lock);
      lock = -1;
    }
  }
  if (refusal == nullptr && !k.programmer_taken) {
    std::string chip = vp::acquire();
    if (chip.empty()) {
      k.programmer_taken = true;
    } else {
      log_line("PPCLAIM parport" + std::to_string(n.minor) + ": the programmer's " + chip);
      refusal = "the virtual programmer refused";
      if (lock >= 0) real().close(lock);
      lock = -1;
    }
  }
  if (refusal != nullptr) {
    log_line("PPCLAIM parport" + std::to_string(n.minor) + ": ENXIO (" + refusal + ")");
    return ENXIO;
  }
  n.registered = true;
  n.registration_lock = lock;
  k.registered[n.minor]++;
  if (n.exclusive) k.exclusive[n.minor] = true;
  return 0;
}

void write_data(kernel &k, uint8_t value) {
  if (value & ~*k.latch & DATA_SUPPLY) k.supply_switched_on++;
  *k.latch = value;
  // Turned round, the port no longer drives the lines: the latch alone changes.
  if (!k.reversed) vp::write_register(0, value);
}

void write_control(kernel &k, uint8_t value) {
  k.control = value;
  vp::write_register(2, value);
}

void set_direction(kernel &k, bool reverse) {
  k.reversed = reverse;
  write_control(k, static_cast<uint8_t>(reverse ? k.control | CONTROL_REVERSE : k.control & ~CONTROL_REVERSE));
  if (!reverse) vp::write_register(0, *k.latch);
}

// drivers/char/ppdev.c, pp_do_ioctl, for the requests a parallel-port tool can make.
int claimed_ioctl(kernel &k, node &n, unsigned long request, void *argument) {
  auto *byte = static_cast<unsigned char *>(argument);
  switch (request) {
    case PPRELEASE:
      k.releases++;
      n.claimed = false;
      return 0;
    case PPRDATA:
      k.reads++;
      // Reversed, nothing drives the lines and they read high.
      *byte = k.reversed ? 0xFF : vp::read_register(0);
      return 0;
    case PPRSTATUS:
      k.reads++;
      *byte = vp::read_register(1);
      return 0;
    case PPRCONTROL:
      // parport_pc_read_control: the soft copy, no port access.
      k.reads++;
      *byte = k.control & CONTROL_SOFT_BITS;
      return 0;
    case PPWDATA:
      k.writes++;
      write_data(k, *byte);
      return 0;
    case PPWCONTROL:
      // parport_pc_write_control: bit 5 reverses the data port, which no later control write
      // undoes; then bits 0 to 3 as given.
      k.writes++;
      if (*byte & CONTROL_REVERSE) {
        k.reverse_writes++;
        log_line("PPWCONTROL with bit 5 set: data port reversed, supply lines undriven");
        set_direction(k, true);
      }
      write_control(k, static_cast<uint8_t>((k.control & ~CONTROL_SOFT_BITS) | (*byte & CONTROL_SOFT_BITS)));
      return 0;
    case PPFCONTROL: {
      k.writes++;
      const auto *frob = static_cast<const ppdev_frob_struct *>(argument);
      uint8_t mask = frob->mask & CONTROL_SOFT_BITS;
      write_control(k, static_cast<uint8_t>((k.control & ~mask) ^ (frob->val & mask)));
      return 0;
    }
    case PPDATADIR:
      set_direction(k, *static_cast<const int *>(argument) != 0);
      return 0;
    default:
      return ENOTTY;
  }
}

double monotonic_seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The end of the programmer's run: its chip file written, and for a guest case a line with
// its register accesses, their rate from the first to the last and how often the supply went on.
void finish_programmer(kernel &k) {
  if (!k.programmer_taken) return;
  vp::finish();
  k.programmer_taken = false;
  case_run &c = k.current_case;
  if (c.number == 0) return;
  unsigned long accesses = k.reads + k.writes - c.accesses_before;
  double span = c.last_access_s - c.first_access_s;
  char line[200];
  snprintf(line, sizeof line, "case %u: %lu register accesses in %.3f s, %.0f per second, supply switched on %lu times",
           c.number, accesses, span, span > 0 ? static_cast<double>(accesses) / span : 0.0,
           k.supply_switched_on - c.supply_on_before);
  log_line(line);
  c = case_run{};
}

// A guest case starts: a fresh programmer from its line, found with the lines as the port's
// data register drives them now.
void start_case(kernel &k, unsigned number) {
  finish_programmer(k);
  bool known = number >= 1 && number <= k.cases.size();
  std::string model = known ? without_data_setting(k.cases[number - 1]) : "absent";
  char data[16];
  snprintf(data, sizeof data, "data=0x%02X", *k.latch);
  std::string refused = vp::configure(model + (model.empty() ? "" : ",") + data);
  if (!refused.empty()) refuse("PIC17SIM", "case " + std::to_string(number) + ": " + refused);
  std::string chip = vp::acquire();
  if (!chip.empty()) refuse("PIC17SIM", "case " + std::to_string(number) + ": " + chip);
  k.programmer_taken = true;
  if (!known) {
    log_line("case port: " + std::to_string(number) + " names no case, no programmer on the port");
    return;
  }
  k.current_case.number = number;
  k.current_case.accesses_before = k.reads + k.writes;
  k.current_case.supply_on_before = k.supply_switched_on;
  log_line("case " + std::to_string(number) + ": started, " + data);
}

// The case port answers like a port with nothing on it; only its data writes mean anything.
int case_port_ioctl(kernel &k, node &n, unsigned long request, void *argument) {
  auto *byte = static_cast<unsigned char *>(argument);
  switch (request) {
    case PPWDATA:
      n.case_data = *byte;
      if (n.claimed) start_case(k, *byte);
      return 0;
    case PPRDATA:
      *byte = n.case_data;
      return 0;
    case PPRSTATUS:
    case PPRCONTROL:
      *byte = 0;
      return 0;
    case PPCLAIM:
      n.claimed = true;
      return 0;
    case PPRELEASE:
      n.claimed = false;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

bool owns_path(const char *path) {
  size_t proc_length = sizeof proc_root - 1;
  if (strncmp(path, proc_root, proc_length) == 0 && (path[proc_length] == '\0' || path[proc_length] == '/'))
    return true;
  return strncmp(path, node_prefix, sizeof node_prefix - 1) == 0 && port_number(path + sizeof node_prefix - 1) >= 0;
}

int open_owned(const char *path, int flags) {
  kernel &k = started();
  if (strncmp(path, node_prefix, sizeof node_prefix - 1) == 0)
    return open_node(k, port_number(path + sizeof node_prefix - 1), flags);
  const char *rest = path + sizeof proc_root - 1;
  if (k.settings.no_table) return fail(ENOENT);
  // The directory: only that it is there counts.
  if (strcmp(rest, "") == 0 || strcmp(rest, "/") == 0)
    return real().openat(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | (flags & O_CLOEXEC));
  const char file[] = "/base-addr";
  if (strncmp(rest, "/parport", 8) == 0) {
    std::string number(rest + 8);
    size_t slash = number.find('/');
    if (slash != std::string::npos && number.substr(slash) == file)
      return open_base_addr(k, port_number(number.substr(0, slash).c_str()), flags);
  }
  return fail(ENOENT);
}

bool is_node(int fd) { return the_kernel != nullptr && the_kernel->nodes.count(fd) != 0; }

int node_ioctl(int fd, unsigned long request, void *argument) {
  kernel &k = *the_kernel;
  node &n = k.nodes[fd];
  if (n.case_port) {
    int error = case_port_ioctl(k, n, request, argument);
    return error == 0 ? 0 : fail(error);
  }
  if (k.current_case.number != 0) {
    double now = monotonic_seconds();
    if (k.current_case.first_access_s == 0) k.current_case.first_access_s = now;
    k.current_case.last_access_s = now;
  }
  unsigned long number = ++k.ioctls;
  if (number == k.settings.kill_at) {
    log_line("ioctl " + std::to_string(number) + ": process killed");
    kill(getpid(), SIGKILL);
  }
  if (number == k.settings.eio_at) {
    log_line("ioctl " + std::to_string(number) + ": EIO");
    return fail(EIO);
  }
  if (request == PPEXCL) {
    k.excl++;
    // Only a flag for the registration to come; too late once registered.
    if (n.registered) return n.exclusive ? 0 : fail(EINVAL);
    n.exclusive = true;
    return 0;
  }
  if (request == PPCLAIM) {
    k.claims++;
    if (n.claimed) return fail(EINVAL);
    if (!n.registered) {
      int error = register_device(k, n);
      if (error != 0) return fail(error);
    }
    // parport_pc_init_state and restore_state: control 0x0C (0x1C with an interrupt), ECR
    // 0x34 (PS/2 mode, control bit 5 live). The data register is left as it is.
    n.claimed = true;
    k.reversed = false;
    write_control(k, k.settings.irq ? 0x1C : 0x0C);
    char line[96];
    snprintf(line, sizeof line, "PPCLAIM parport%d: control 0x%02X, ECR 0x34, data register left at 0x%02X", n.minor,
             k.control, *k.latch);
    log_line(line);
    return 0;
  }
  if (!n.claimed) return fail(EINVAL);
  int error = claimed_ioctl(k, n, request, argument);
  return error == 0 ? 0 : fail(error);
}

int node_close(int fd) {
  kernel &k = *the_kernel;
  node n = k.nodes[fd];
  k.nodes.erase(fd);
  if (n.case_port) return real().close(fd);
  // Releasing and unregistering write no register.
  if (n.registered) {
    k.registered[n.minor]--;
    if (n.exclusive) k.exclusive[n.minor] = false;
    if (n.registration_lock >= 0) real().close(n.registration_lock);
  }
  char summary[320];
  snprintf(summary, sizeof summary,
           "parport%d closed: %lu register ioctls (%lu reads, %lu writes), PPEXCL %lu, PPCLAIM %lu, PPRELEASE %lu; "
           "control bit 5 set %lu times; supply switched on %lu times; data latch 0x%02X",
           n.minor, k.reads + k.writes, k.reads, k.writes, k.excl, k.claims, k.releases, k.reverse_writes,
           k.supply_switched_on, *k.latch);
  log_line(summary);
  bool any_registered = false;
  for (int r : k.registered) any_registered = any_registered || r > 0;
  if (!any_registered) finish_programmer(k);
  return real().close(fd);
}

int emulated_ioperm(unsigned long from, unsigned long count, int turn_on) {
  started();
  char line[64];
  snprintf(line, sizeof line, "ioperm 0x%04lx %lu %d", from, count, turn_on);
  // arch/x86/kernel/ioport.c: the range must lie within the 65536 I/O ports.
  if (from + count <= from || from + count > 0x10000) {
    log_line(std::string(line) + ": EINVAL");
    return fail(EINVAL);
  }
  if (turn_on == 0) return 0;
  log_line(std::string(line) + ": EPERM");
  return fail(EPERM);
}

}  // namespace emu
