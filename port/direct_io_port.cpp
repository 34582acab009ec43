#include "port/direct_io_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/data_direction.h"
#include "port/linux_port_calls.h"
#include "port/proc_port_table.h"

namespace {

unsigned claimed_base = 0;

const char *ioperm_hint(int error) {
  switch (error) {
    case EPERM:
      return " \u2014 needs root (CAP_SYS_RAWIO), and under kernel lockdown even root is refused";
    case ENOSYS:
      return " \u2014 this kernel has no ioperm";
    default:
      return "";
  }
}

int direct_io_acquire(int, unsigned base, char *reason, size_t reason_size) {
  if (linux_port.ioperm_range(base, 3, 1) != 0) {
    int error = errno;
    snprintf(reason, reason_size, "direct I/O: %s%s", strerror(error), ioperm_hint(error));
    return PORT_UNAVAILABLE;
  }
  claimed_base = base;
  return PORT_ACQUIRED;
}

// Once the range is let go an inb or outb would fault, or reach whatever sits at the low
// addresses: refused instead.
int let_go(const char **call) {
  *call = "direct I/O after the port was let go";
  return EBADF;
}

// inb and outb cannot fail once ioperm has granted the range.
int direct_io_read(unsigned reg, uint8_t *value, const char **call) {
  if (claimed_base == 0) return let_go(call);
  *value = linux_port.in_byte(static_cast<uint16_t>(claimed_base + reg));
  return 0;
}

int direct_io_write(unsigned reg, uint8_t value, const char **call) {
  if (claimed_base == 0) return let_go(call);
  // Bit 5 of a control write would float the supply lines.
  uint8_t byte = reg == 2 ? control_keeping_data_forward(value) : value;
  linux_port.out_byte(byte, static_cast<uint16_t>(claimed_base + reg));
  return 0;
}

void direct_io_release(void) {
  if (claimed_base == 0) return;
  (void)linux_port.ioperm_range(claimed_base, 3, 0);
  claimed_base = 0;
}

}  // namespace

const struct port_interface direct_io_port = {"direct I/O", read_port_table_from_proc, proc_port_table_hint,
                                              direct_io_acquire, direct_io_read, direct_io_write,
                                              direct_io_release, nullptr};
