#include "port/direct_io_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/data_direction.h"
#include "port/linux_port_calls.h"
#include "port/proc_port_table.h"

namespace {

unsigned found_base = 0;    // by find, for acquire
unsigned claimed_base = 0;  // while ioperm grants the range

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

bool direct_io_find(int lpt_number, const struct port_map_line *, struct port_location *where) {
  found_base = proc_port_find(lpt_number, where);
  return found_base != 0;
}

int direct_io_acquire(int, char *reason, size_t reason_size) {
  unsigned base = found_base;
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

void direct_io_release(bool) {
  if (claimed_base == 0) return;
  (void)linux_port.ioperm_range(claimed_base, 3, 0);
  claimed_base = 0;
}

}  // namespace

const struct port_interface direct_io_port = {
    .name = "direct I/O",
    .kind = "direct-io",
    .find = direct_io_find,
    .absent_hint = proc_port_table_hint,
    .check_line = takes_no_settings,
    .acquire = direct_io_acquire,
    .read = direct_io_read,
    .write = direct_io_write,
    .finish = direct_io_release,
    .signal_safe = true,
    .waits = waits_in_real_time,
};
