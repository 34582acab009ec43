#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux_port_calls.h"
#include "platform/port_backend.h"

namespace {

std::string dev_root = "/dev";
int port_fd = -1;

struct register_call {
  unsigned long request;
  const char *name;
};
// ppdev hands the registers over as they are, no line inverted. PPWCONTROL leaves bit 4
// and bits 6 and 7 to the kernel; the sequences never need them.
const register_call reads[3] = {{PPRDATA, "PPRDATA"}, {PPRSTATUS, "PPRSTATUS"}, {PPRCONTROL, "PPRCONTROL"}};
const register_call writes[3] = {{PPWDATA, "PPWDATA"}, {0, nullptr}, {PPWCONTROL, "PPWCONTROL"}};

const char *open_hint(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return " \u2014 load the ppdev and parport_pc modules";
    case EACCES:
    case EPERM:
      return " \u2014 add yourself to group lp";
    case EBUSY:
      return " \u2014 another program (or the lp driver) has the port";
    default:
      return "";
  }
}

bool call_register(const register_call &call, unsigned char *value) {
  while (linux_port.ioctl_node(port_fd, call.request, value) != 0) {
    if (errno == EINTR) continue;
    port_access_failed(call.name, errno);
    return false;
  }
  return true;
}

}  // namespace

void set_parport_dev_root(const char *root) { dev_root = root; }

ppdev_outcome ppdev_claim(int n, char *reason, size_t reason_size) {
  std::string node = dev_root + "/parport" + std::to_string(n);
  int fd = linux_port.open_node(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    snprintf(reason, reason_size, "%s: %s%s", node.c_str(), strerror(error), open_hint(error));
    return error == EBUSY ? PPDEV_REFUSED : PPDEV_UNAVAILABLE;
  }
  // Exclusive first: without it a claim would wait for the other user to let go, and the
  // two tools would take turns on one programmer.
  if (linux_port.ioctl_node(fd, PPEXCL, nullptr) != 0) {
    int error = errno;
    linux_port.close_node(fd);
    snprintf(reason, reason_size, "%s: PPEXCL: %s", node.c_str(), strerror(error));
    return PPDEV_REFUSED;
  }
  if (linux_port.ioctl_node(fd, PPCLAIM, nullptr) != 0) {
    int error = errno;
    linux_port.close_node(fd);
    // An exclusive claim of a port that another driver is registered on fails with ENXIO.
    if (error == ENXIO || error == EBUSY) {
      snprintf(reason, reason_size, "%s: %s%s", node.c_str(), strerror(EBUSY), open_hint(EBUSY));
    } else {
      snprintf(reason, reason_size, "%s: PPCLAIM: %s", node.c_str(), strerror(error));
    }
    return PPDEV_REFUSED;
  }
  port_fd = fd;
  return PPDEV_CLAIMED;
}

uint8_t ppdev_read(unsigned reg) {
  unsigned char value = 0xFF;
  if (reg > 2 || !call_register(reads[reg], &value)) return 0xFF;
  return value;
}

void ppdev_write(unsigned reg, uint8_t value) {
  if (reg > 2 || writes[reg].name == nullptr) {
    port_access_failed("write to the status register", EINVAL);
    return;
  }
  unsigned char byte = value;
  call_register(writes[reg], &byte);
}

void ppdev_release(void) {
  if (port_fd < 0) return;
  // Nothing is left to report to: closing the node releases a claim that PPRELEASE could
  // not, and the lines stay as the power-down left them.
  (void)linux_port.ioctl_node(port_fd, PPRELEASE, nullptr);
  (void)linux_port.close_node(port_fd);
  port_fd = -1;
}
