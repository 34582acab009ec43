// The system calls under the Linux port backend, replaceable so that tests can play a
// parallel port that refuses, fails or records (the machines the tests run on have none).
#ifndef PORT_LINUX_PORT_CALLS_H
#define PORT_LINUX_PORT_CALLS_H

#include <cstdint>

struct linux_port_calls {
  int (*open_node)(const char *path, int flags);
  int (*close_node)(int fd);
  int (*ioctl_node)(int fd, unsigned long request, void *argument);
  // ioperm, inb and outb; where the machine has no port I/O, ioperm fails with ENOSYS.
  int (*ioperm_range)(unsigned long from, unsigned long count, int turn_on);
  uint8_t (*in_byte)(uint16_t address);
  void (*out_byte)(uint8_t value, uint16_t address);
};
extern struct linux_port_calls linux_port;

#endif
