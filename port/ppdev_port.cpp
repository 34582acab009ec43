#include "port/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "port/data_direction.h"
#include "port/linux_port_calls.h"
#include "port/proc_port_table.h"

namespace {

std::string dev_root = "/dev";
int port_fd = -1;

struct register_call {
  unsigned long request;
  const char *name;
};
// ppdev hands the registers over as they are, no line inverted. PPWCONTROL leaves bit 4
// and bits 6 and 7 to the kernel, and PPRCONTROL reads them as 0; the sequences never
// need them.
const register_call reads[3] = {
    {.request = PPRDATA, .name = "PPRDATA"},
    {.request = PPRSTATUS, .name = "PPRSTATUS"},
    {.request = PPRCONTROL, .name = "PPRCONTROL"},
};
const register_call writes[3] = {
    {.request = PPWDATA, .name = "PPWDATA"},
    {.request = 0, .name = nullptr},  // the status register is read only
    {.request = PPWCONTROL, .name = "PPWCONTROL"},
};

const char *open_hint(int error) {
  switch (error) {
    case ENOENT:
      return " \u2014 load the ppdev and parport_pc modules";
    case ENXIO:
      return " \u2014 no driver is behind the node: load the ppdev module";
    case EACCES:
      return " \u2014 add yourself to group lp";
    default:
      return "";
  }
}

// The first claim registers this process with the port exclusively, which the kernel
// grants only while no other driver is registered there. lp registers on every port,
// printer or not.
const char *const claim_hint =
    " \u2014 another driver has the port (the lp printer driver takes every port: modprobe -r lp, or "
    "blacklist lp; or another tool has it through ppdev)";

// 0, or the errno with *failed naming the ioctl.
int call_register(const register_call &call, unsigned char *value, const char **failed) {
  if (port_fd < 0) {
    *failed = "ppdev port not claimed";
    return EBADF;
  }
  while (linux_port.ioctl_node(port_fd, call.request, value) != 0) {
    if (errno == EINTR) continue;
    *failed = call.name;
    return errno;
  }
  return 0;
}

int ppdev_claim(int n, char *reason, size_t reason_size) {
  std::string node = dev_root + "/parport" + std::to_string(n);
  int fd = linux_port.open_node(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    snprintf(reason, reason_size, "%s: %s%s", node.c_str(), strerror(error), open_hint(error));
    return PORT_UNAVAILABLE;
  }
  // Exclusive first, as it only counts before the first claim: without it a claim would
  // wait for the other user to let go, and the two tools would take turns on one
  // programmer.
  if (linux_port.ioctl_node(fd, PPEXCL, nullptr) != 0) {
    int error = errno;
    linux_port.close_node(fd);
    snprintf(reason, reason_size, "%s: PPEXCL: %s", node.c_str(), strerror(error));
    return PORT_REFUSED;
  }
  if (linux_port.ioctl_node(fd, PPCLAIM, nullptr) != 0) {
    int error = errno;
    linux_port.close_node(fd);
    snprintf(reason, reason_size, "%s: PPCLAIM: %s%s", node.c_str(), strerror(error),
             error == ENXIO ? claim_hint : "");
    return PORT_REFUSED;
  }
  port_fd = fd;
  return PORT_ACQUIRED;
}

// Only a port the kernel has registered has a node that can work.
bool ppdev_find(int lpt_number, const struct port_map_line *, struct port_location *where) {
  return proc_port_find(lpt_number, where) != 0;
}

// LPTn is parport<n-1>, the same entry find read its base from.
int ppdev_acquire(int lpt_number, char *reason, size_t reason_size) {
  return ppdev_claim(lpt_number - 1, reason, reason_size);
}

int ppdev_read(unsigned reg, uint8_t *value, const char **failed) {
  unsigned char byte = 0xFF;
  int error = EINVAL;
  if (reg > 2) *failed = "read outside the port";
  else error = call_register(reads[reg], &byte, failed);
  *value = byte;
  return error;
}

int ppdev_write(unsigned reg, uint8_t value, const char **failed) {
  if (reg > 2 || writes[reg].name == nullptr) {
    *failed = "write to the status register";
    return EINVAL;
  }
  // Bit 5 of a control write would float the supply lines until the port is let go.
  unsigned char byte = reg == 2 ? control_keeping_data_forward(value) : value;
  return call_register(writes[reg], &byte, failed);
}

void ppdev_release(bool) {
  if (port_fd < 0) return;
  // Nothing is left to report to: closing the node releases a claim that PPRELEASE could
  // not, and the lines stay as the power-down left them.
  (void)linux_port.ioctl_node(port_fd, PPRELEASE, nullptr);
  (void)linux_port.close_node(port_fd);
  port_fd = -1;
}

}  // namespace

void set_parport_dev_root(const char *root) { dev_root = root; }

const struct port_interface ppdev_port = {
    .name = "ppdev",
    .kind = "ppdev",
    .find = ppdev_find,
    .absent_hint = proc_port_table_hint,
    .check_line = takes_no_settings,
    .acquire = ppdev_acquire,
    .read = ppdev_read,
    .write = ppdev_write,
    .finish = ppdev_release,
    .signal_safe = true,
    .waits = waits_in_real_time,
};
