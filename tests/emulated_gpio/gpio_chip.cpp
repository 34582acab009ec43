/*
 * Answers open, stat, access, ioctl and close for emulated GPIO chips and turns the levels of
 * their lines into register writes to a programmer model. owns_path picks the paths, and is_node
 * the descriptors that node_ioctl and node_close take; those two use the state without building
 * it, so is_node must have returned true first. The state is one gpio_kernel, built by started on
 * the first open or stat, which maps descriptors to chips or line handles. Setting values stores
 * the levels, from which drive_programmer derives the registers; getting values asks the model for
 * the data-in line only.
 */
#include "tests/emulated_gpio/gpio_chip.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim/settings.h"
#include "sim/virtual_programmer.h"
#include "tests/emulated_gpio/gpio_settings.h"

namespace emu {

namespace {

const char node_prefix[] = "/dev/gpiochip";
const char sysfs_root[] = "/sys/bus/gpio";
const unsigned gpio_major = 254;

struct line_state {
  int level = 0;  // as driven, or as the programmer drives it back
  bool output = false;
  bool held = false;
  std::string consumer;
};

// An open chip, or a line handle a request returned.
struct node {
  unsigned chip = 0;
  bool handle = false;
  bool output = false;
  // In the order of the request, so entry i of an ioctl's values belongs to offsets[i].
  std::vector<unsigned> offsets;
  unsigned long sets = 0, gets = 0;
};

struct gpio_kernel {
  gpio_settings settings;
  std::vector<std::vector<line_state>> chips;
  // Keyed by real descriptors opened on /dev/null, so a new key is not the number of another file
  // the process has open.
  std::map<int, node> nodes;
  bool programmer_taken = false;
  uint8_t data = 0, control = 0;  // as last handed to the programmer
  unsigned long values_ioctls = 0, sets = 0;
  bool supply_on = false;
};

gpio_kernel *the_kernel = nullptr;

void log_line(const std::string &line) {
  if (the_kernel != nullptr) append_log_line(the_kernel->settings.log_path, line);
}

bool wired(const gpio_kernel &k, unsigned chip, unsigned offset, int *signal) {
  if (chip != k.settings.programmer) return false;
  for (int s = 0; s < SIGNALS; s++)
    if (k.settings.wire[s] == offset) {
      *signal = s;
      return true;
    }
  return false;
}

// The programmer's pin as a parallel port would drive it: what the line carries, through
// the board's buffer.
bool pin(const gpio_kernel &k, int s) {
  const line_state &l = k.chips[k.settings.programmer][k.settings.wire[s]];
  // With an inverting buffer, level 0 gives false != true, a high pin; level 1 gives a low one.
  return (l.level != 0) != k.settings.inverted[s];
}

// The registers the programmer model takes, from its pins: data bits as they are, control
// bit 0 set while pin 1 is low.
uint8_t data_from_pins(const gpio_kernel &k) {
  return static_cast<uint8_t>((pin(k, VPP) ? 0x01 : 0) | (pin(k, DRIVE) ? 0x02 : 0) | (pin(k, DATA_OUT) ? 0x04 : 0) |
                              (pin(k, VDD) ? 0x08 : 0));
}

void note_supply(gpio_kernel &k, const char *when) {
  // Bits 0x01 and 0x08 are the VPP and VDD pins, so the supply counts as on while either is high,
  // and going from 0x01 to 0x09 logs nothing.
  bool on = (k.data & 0x09) != 0;
  if (on == k.supply_on) return;
  k.supply_on = on;
  log_line(std::string(when) + ": supply " + (on ? "on" : "off"));
}

// After the lines changed: one register write per register whose pins changed, data first.
// A set that changed nothing is still a data write, which the model takes as no edge. The
// first, as the lines are taken, writes both: the model starts with a port's own control
// value, which the lines need not match.
void drive_programmer(gpio_kernel &k, const char *when, bool first = false) {
  if (!k.programmer_taken) return;
  uint8_t data = data_from_pins(k);
  uint8_t control = pin(k, CLOCK) ? 0x00 : 0x01;
  bool control_changed = first || control != k.control;
  // If only the clock moved, the data write is left out: data 0x09 again with a new control value
  // writes register 2 alone. The old values are needed here, so k.data and k.control are updated
  // after their comparisons.
  if (data != k.data || !control_changed) vp::write_register(0, data);
  k.data = data;
  if (control_changed) vp::write_register(2, control);
  k.control = control;
  note_supply(k, when);
}

gpio_kernel &started() {
  if (the_kernel != nullptr) return *the_kernel;
  gpio_kernel *k = new gpio_kernel;
  const char *text = getenv("PIC17GPIO");
  std::string refused = parse_gpio_settings(text != nullptr ? text : "", k->settings);
  if (!refused.empty()) refuse("PIC17GPIO", refused);
  const char *sim_text = getenv("PIC17SIM");
  std::string programmer = sim_text != nullptr ? sim_text : "";
  vp::sim_settings parsed;
  refused = vp::parse_settings(programmer, parsed);
  if (!refused.empty()) refuse("PIC17SIM", refused);
  k->chips.assign(k->settings.chips, std::vector<line_state>(k->settings.lines));
  for (const auto &held : k->settings.busy) {
    if (held.first >= k->settings.lines) refuse("PIC17GPIO", "busy= names a line the chip does not have");
    line_state &l = k->chips[k->settings.programmer][held.first];
    l.held = true;
    l.consumer = held.second;
  }
  // The lines stand as data= left the programmer's pins.
  k->data = parsed.data;
  // The value drive_programmer derives from a low clock pin; the clock line gets the matching
  // level below, which is 1 if its buffer inverts.
  k->control = 0x01;
  k->supply_on = (k->data & 0x09) != 0;
  const int data_bits[] = {0x08, 0x01, 0x02, 0x04};
  for (int s = VDD; s <= DATA_OUT; s++) {
    bool high = (parsed.data & data_bits[s]) != 0;
    // Chooses the level that pin() turns back into the same bit: with data 0x0B and vpp inverted,
    // bit 0x01 is set, so the vpp line gets 0.
    k->chips[k->settings.programmer][k->settings.wire[s]].level = high != k->settings.inverted[s] ? 1 : 0;
  }
  k->chips[k->settings.programmer][k->settings.wire[CLOCK]].level = k->settings.inverted[CLOCK] ? 1 : 0;
  char data[16];
  snprintf(data, sizeof data, "data=0x%02X", parsed.data);
  std::string model = without_data_setting(programmer);
  refused = vp::configure(model + (model.empty() ? "" : ",") + data);
  if (!refused.empty()) refuse("PIC17SIM", refused);
  the_kernel = k;
  return *k;
}

// "/dev/gpiochipN" or "/sys/bus/gpio/devices/gpiochipN/dev": N, else -1.
int chip_number(const char *text) {
  if (*text < '0' || *text > '9') return -1;
  // Stopping once n reaches 1000 keeps it from overflowing: "12345" ends at 1234 with the 5
  // unread, which gives -1.
  int n = 0;
  while (*text >= '0' && *text <= '9' && n < 1000) n = n * 10 + (*text++ - '0');
  return *text == '\0' ? n : -1;
}

int node_chip(const char *path) {
  if (strncmp(path, node_prefix, sizeof node_prefix - 1) != 0) return -1;
  return chip_number(path + sizeof node_prefix - 1);
}

int sysfs_chip(const char *path) {
  const char prefix[] = "/sys/bus/gpio/devices/gpiochip";
  const char suffix[] = "/dev";
  size_t length = strlen(path);
  // The length test keeps prefix and suffix from overlapping, so the length subtraction below
  // cannot wrap; with nothing between them the number is empty and chip_number gives -1.
  if (strncmp(path, prefix, sizeof prefix - 1) != 0 || length < sizeof prefix + sizeof suffix - 2 ||
      strcmp(path + length - (sizeof suffix - 1), suffix) != 0)
    return -1;
  std::string number(path + sizeof prefix - 1, length - (sizeof prefix - 1) - (sizeof suffix - 1));
  return chip_number(number.c_str());
}

bool chip_exists(const gpio_kernel &k, int n) { return n >= 0 && static_cast<unsigned>(n) < k.settings.chips; }

int open_chip(gpio_kernel &k, int n, int flags) {
  std::string name = std::string(node_prefix) + std::to_string(n);
  if (!chip_exists(k, n)) return fail(ENOENT);
  if (k.settings.node_error == EACCES) {
    log_line("open " + name + ": EACCES");
    return fail(EACCES);
  }
  int fd = real().openat(AT_FDCWD, "/dev/null", O_RDWR | (flags & O_CLOEXEC));
  if (fd < 0) return -1;
  node opened;
  opened.chip = static_cast<unsigned>(n);
  k.nodes[fd] = opened;
  log_line("open " + name + ": descriptor " + std::to_string(fd));
  return fd;
}

// The dev attribute libgpiod compares with the node's device number.
int open_sysfs_dev(const gpio_kernel &k, int n, int flags) {
  if (!chip_exists(k, n)) return fail(ENOENT);
  std::string text = std::to_string(gpio_major) + ":" + std::to_string(n) + "\n";
  int fd = memfd_create("dev", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
    int error = errno;
    real().close(fd);
    return fail(error);
  }
  return fd;
}

std::string offsets_text(const std::vector<unsigned> &offsets) {
  std::string text;
  for (unsigned o : offsets) text += (text.empty() ? "" : ",") + std::to_string(o);
  return text;
}

// "vdd 0 vpp 0 drive 0 data-out 0 clock 0 data-in 0"
std::string levels_text(const gpio_kernel &k) {
  std::string levels;
  for (int s = 0; s < SIGNALS; s++)
    levels += std::string(s == 0 ? "" : " ") + signal_names[s] + " " +
              std::to_string(k.chips[k.settings.programmer][k.settings.wire[s]].level);
  return levels;
}

// Returns 0 or an errno value, as request_lines and handle_values do; node_ioctl turns it into -1
// with errno set.
int line_info(gpio_kernel &k, const node &chip, gpioline_info *info) {
  if (info->line_offset >= k.settings.lines) return EINVAL;
  const line_state &l = k.chips[chip.chip][info->line_offset];
  unsigned offset = info->line_offset;
  memset(info, 0, sizeof *info);
  info->line_offset = offset;
  if (l.held) info->flags |= GPIOLINE_FLAG_KERNEL;
  if (l.output) info->flags |= GPIOLINE_FLAG_IS_OUT;
  snprintf(info->consumer, sizeof info->consumer, "%s", l.consumer.c_str());
  return 0;
}

// drivers/gpio/gpiolib-cdev.c, linehandle_create: every line free, then all taken at once.
int request_lines(gpio_kernel &k, const node &chip, gpiohandle_request *request) {
  bool output = (request->flags & GPIOHANDLE_REQUEST_OUTPUT) != 0;
  bool input = (request->flags & GPIOHANDLE_REQUEST_INPUT) != 0;
  // Exactly one direction must be asked for, and the count is checked before lineoffsets is
  // copied, so the copy stays within its array.
  if (request->lines == 0 || request->lines > GPIOHANDLES_MAX || output == input) return EINVAL;
  std::vector<unsigned> offsets(request->lineoffsets, request->lineoffsets + request->lines);
  std::string what = "request gpiochip" + std::to_string(chip.chip) + " lines " + offsets_text(offsets) +
                     (output ? " output" : " input") + " consumer \"" +
                     std::string(request->consumer_label, strnlen(request->consumer_label, GPIO_MAX_NAME_SIZE)) + "\"";
  // Checks every line before changing one, so a refused request leaves all of them as they were.
  for (unsigned o : offsets) {
    if (o >= k.settings.lines) return EINVAL;
    const line_state &l = k.chips[chip.chip][o];
    if (l.held) {
      log_line(what + ": EBUSY (line " + std::to_string(o) + " held by \"" + l.consumer + "\")");
      return EBUSY;
    }
  }
  int fd = real().openat(AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  bool touches_programmer = false;
  std::string defaults;
  for (unsigned i = 0; i < request->lines; i++) {
    line_state &l = k.chips[chip.chip][offsets[i]];
    l.held = true;
    l.output = output;
    l.consumer.assign(request->consumer_label, strnlen(request->consumer_label, GPIO_MAX_NAME_SIZE));
    if (output) l.level = request->default_values[i] != 0 ? 1 : 0;
    if (output) defaults += (defaults.empty() ? "" : ",") + std::to_string(l.level);
    int s;
    touches_programmer = touches_programmer || wired(k, chip.chip, offsets[i], &s);
  }
  node handle;
  handle.chip = chip.chip;
  handle.handle = true;
  handle.output = output;
  handle.offsets = offsets;
  k.nodes[fd] = handle;
  log_line(what + (output ? " levels " + defaults : "") + ": handle " + std::to_string(fd));
  bool first = touches_programmer && !k.programmer_taken;
  if (first) {
    std::string refused = vp::acquire();
    if (!refused.empty()) refuse("PIC17SIM", refused);
    k.programmer_taken = true;
  }
  if (output) drive_programmer(k, "request", first);
  request->fd = fd;
  return 0;
}

// The volatile pointer and target keep the compiler from dropping the store or reasoning from the
// null, and the attribute keeps the two sanitizers from instrumenting it, so the fault arrives as
// a plain signal.
__attribute__((no_sanitize("address", "undefined"))) void store_through_null() {
  volatile int *volatile nowhere = nullptr;
  *nowhere = 1;
}

int handle_values(gpio_kernel &k, node &h, unsigned long request, gpiohandle_data *values) {
  // Counted before any check, so an ioctl that is then refused uses up a number too. Numbers start
  // at 1, so a setting left at 0 matches none.
  unsigned long number = ++k.values_ioctls;
  if (number == k.settings.segv_at) {
    log_line("values ioctl " + std::to_string(number) + ": SIGSEGV");
    store_through_null();
  }
  if (number == k.settings.eio_at) {
    log_line("values ioctl " + std::to_string(number) + ": EIO");
    return EIO;
  }
  if (request == GPIOHANDLE_SET_LINE_VALUES_IOCTL) {
    if (!h.output) return EPERM;
    h.sets++;
    k.sets++;
    for (size_t i = 0; i < h.offsets.size(); i++) k.chips[h.chip][h.offsets[i]].level = values->values[i] != 0;
    drive_programmer(k, ("set " + std::to_string(k.sets)).c_str());
    if (k.settings.levels) log_line("set " + std::to_string(k.sets) + ": " + levels_text(k));
  } else {
    h.gets++;
    memset(values, 0, sizeof *values);
    for (size_t i = 0; i < h.offsets.size(); i++) {
      int s = -1;
      // Only the data-in wire, while the programmer is taken, is read from the model; other lines,
      // output ones included, return their stored level.
      bool from_programmer = k.programmer_taken && wired(k, h.chip, h.offsets[i], &s) && s == DATA_IN;
      bool in = from_programmer ? (vp::read_register(1) & 0x40) != 0 : k.chips[h.chip][h.offsets[i]].level != 0;
      // Inversion applies to the model's bit alone: register 1 at 0x40 gives 1, or 0 with data-in
      // inverted. A stored level is already the line's own.
      values->values[i] = in != (from_programmer && k.settings.inverted[DATA_IN]) ? 1 : 0;
    }
  }
  // Reached only by an ioctl that went through: a set refused with EPERM returns earlier, and its
  // number raises no signal.
  if (number == k.settings.term_at) {
    log_line("values ioctl " + std::to_string(number) + ": SIGTERM");
    kill(getpid(), SIGTERM);
  }
  return 0;
}

// The lines a handle held stay as they were driven: only their holder goes.
void close_handle(gpio_kernel &k, const node &h) {
  for (unsigned o : h.offsets) {
    k.chips[h.chip][o].held = false;
    k.chips[h.chip][o].consumer.clear();
  }
  log_line("handle of lines " + offsets_text(h.offsets) + " closed: " + std::to_string(h.sets) + " sets, " +
           std::to_string(h.gets) + " gets");
  // node_close has already erased the closing handle, so a handle found here is another one, and
  // the programmer stays taken until the last goes.
  for (const auto &n : k.nodes)
    if (n.second.handle) return;
  if (!k.programmer_taken) return;
  log_line("every handle closed: " + levels_text(k));
  vp::finish();
  k.programmer_taken = false;
}

}  // namespace

// The sysfs root must end the path or be followed by a slash, so "/sys/bus/gpiox" is left alone.
// Anything starting with the node prefix is claimed, even "/dev/gpiochipx", which open_owned and
// stat_owned then answer with ENOENT.
bool owns_path(const char *path) {
  size_t root = sizeof sysfs_root - 1;
  if (strncmp(path, sysfs_root, root) == 0 && (path[root] == '\0' || path[root] == '/')) return true;
  return strncmp(path, node_prefix, sizeof node_prefix - 1) == 0;
}

int open_owned(const char *path, int flags) {
  gpio_kernel &k = started();
  int chip = node_chip(path);
  if (chip >= 0) return open_chip(k, chip, flags);
  chip = sysfs_chip(path);
  if (chip >= 0) return open_sysfs_dev(k, chip, flags);
  return fail(ENOENT);
}

int stat_owned(const char *path, struct stat *st) {
  gpio_kernel &k = started();
  memset(st, 0, sizeof *st);
  int chip = node_chip(path);
  if (chip_exists(k, chip)) {
    bool character = k.settings.node_error != ENOTTY;
    st->st_mode = (character ? S_IFCHR : S_IFREG) | 0660;
    st->st_rdev = character ? makedev(gpio_major, static_cast<unsigned>(chip)) : 0;
    return 0;
  }
  if (chip_exists(k, sysfs_chip(path))) {
    st->st_mode = S_IFREG | 0444;
    return 0;
  }
  return fail(ENOENT);
}

// Tests existence only, ignoring the mode: with node=eacces it still succeeds, and the open is
// what fails.
int access_owned(const char *path, int) {
  struct stat st;
  return stat_owned(path, &st);
}

bool is_node(int fd) { return the_kernel != nullptr && the_kernel->nodes.count(fd) != 0; }

int node_ioctl(int fd, unsigned long request, void *argument) {
  gpio_kernel &k = *the_kernel;
  node &n = k.nodes[fd];
  // Stays for a request that does not fit the node, such as a values ioctl on a chip or a line
  // request on a handle.
  int error = EINVAL;
  if (!n.handle && request == GPIO_GET_CHIPINFO_IOCTL) {
    auto *info = static_cast<gpiochip_info *>(argument);
    memset(info, 0, sizeof *info);
    snprintf(info->name, sizeof info->name, "gpiochip%u", n.chip);
    snprintf(info->label, sizeof info->label, "emulated-gpio");
    info->lines = k.settings.lines;
    error = 0;
  } else if (!n.handle && request == GPIO_GET_LINEINFO_IOCTL) {
    error = line_info(k, n, static_cast<gpioline_info *>(argument));
  } else if (!n.handle && request == GPIO_GET_LINEHANDLE_IOCTL) {
    error = request_lines(k, n, static_cast<gpiohandle_request *>(argument));
  } else if (n.handle && (request == GPIOHANDLE_GET_LINE_VALUES_IOCTL || request == GPIOHANDLE_SET_LINE_VALUES_IOCTL)) {
    error = handle_values(k, n, request, static_cast<gpiohandle_data *>(argument));
  }
  return error == 0 ? 0 : fail(error);
}

int node_close(int fd) {
  gpio_kernel &k = *the_kernel;
  // A copy, because the entry must be gone before close_handle looks for remaining handles. The
  // real close comes last, so the number cannot be reused while the state still changes.
  node n = k.nodes[fd];
  k.nodes.erase(fd);
  if (n.handle) close_handle(k, n);
  return real().close(fd);
}

}  // namespace emu
