/*
 * Binds the port backends' replaceable call table to the real system calls; off x86, ioperm fails,
 * so direct I/O never claims a range.
 */
#include "port/linux_port_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define HAVE_PORT_IO 1
#else
#define HAVE_PORT_IO 0
#endif

namespace {

// open and ioctl are variadic, so the table's fixed-parameter pointers need these wrappers.
int open_node(const char *path, int flags) { return open(path, flags); }
int ioctl_node(int fd, unsigned long request, void *argument) { return ioctl(fd, request, argument); }

#if HAVE_PORT_IO
int ioperm_range(unsigned long from, unsigned long count, int turn_on) {
  return ioperm(from, count, turn_on);
}
uint8_t in_byte(uint16_t address) { return inb(address); }
void out_byte(uint8_t value, uint16_t address) { outb(value, address); }
#else
int ioperm_range(unsigned long, unsigned long, int) {
  // direct_io_acquire builds its reason from errno, so a failure must set it.
  errno = ENOSYS;
  return -1;
}
uint8_t in_byte(uint16_t) { return 0xFF; }
void out_byte(uint8_t, uint16_t) {}
#endif

}  // namespace

struct linux_port_calls linux_port = {
    .open_node = open_node,
    .close_node = close,
    .ioctl_node = ioctl_node,
    .ioperm_range = ioperm_range,
    .in_byte = in_byte,
    .out_byte = out_byte,
};
