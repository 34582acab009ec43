/*
 * Reaches three consecutive port registers through the calls in linux_port. A claim must succeed
 * before any read or write, because both add their register number to the base it stores. Release
 * gives the range back and forgets the base.
 */
#include "platform/direct_io_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux_port_calls.h"

namespace {

unsigned claimed_base = 0;

const char *ioperm_hint(int error) {
  switch (error) {
    case EPERM:
      return " \u2014 needs root";
    case ENOSYS:
      return " \u2014 this kernel has no ioperm";
    default:
      return "";
  }
}

}  // namespace

int direct_io_claim(unsigned base, char *reason, size_t reason_size) {
  // Three ports are granted, so reg may run from 0 to 2.
  if (linux_port.ioperm_range(base, 3, 1) != 0) {
    // Saved at once, before later library calls can change errno.
    int error = errno;
    snprintf(reason, reason_size, "direct I/O: %s%s", strerror(error), ioperm_hint(error));
    return -1;
  }
  claimed_base = base;
  return 0;
}

// inb and outb cannot fail once ioperm has granted the range.
uint8_t direct_io_read(unsigned reg) {
  return linux_port.in_byte(static_cast<uint16_t>(claimed_base + reg));
}

void direct_io_write(unsigned reg, uint8_t value) {
  linux_port.out_byte(value, static_cast<uint16_t>(claimed_base + reg));
}

void direct_io_release(void) {
  // Zero means nothing is claimed, so a second release does nothing.
  if (claimed_base == 0) return;
  (void)linux_port.ioperm_range(claimed_base, 3, 0);
  claimed_base = 0;
}
