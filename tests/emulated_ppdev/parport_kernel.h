// The emulated kernel behind the shims of preload.cpp: parport's registration and claim,
// parport_pc's registers and soft control copy, ppdev's ioctls and the port table in /proc,
// as the kernel's source has them, with the virtual programmer (sim/) on the port's lines.
// Configured from PIC17KERNEL (kernel_settings.h) and PIC17SIM (the programmer, the port
// table from ports=, the data register as found from data=) at first use; a refused
// setting ends the process with status 3 and the reason on standard error, as build/sim/*
// do. One programmer and one data latch stand behind every port.
#ifndef TESTS_EMULATED_PPDEV_PARPORT_KERNEL_H
#define TESTS_EMULATED_PPDEV_PARPORT_KERNEL_H

namespace emu {

// The system calls the shims stand in front of, for everything the kernel does not own.
struct system_calls {
  int (*openat)(int dirfd, const char *path, int flags, ...);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, ...);
};
const system_calls &real();

// Whether the kernel owns this absolute path: /proc/sys/dev/parport and what is under it,
// /dev/parportN.
bool owns_path(const char *path);
// open() of such a path: a descriptor, or -1 with errno.
int open_owned(const char *path, int flags);

// Whether fd is an open /dev/parportN.
bool is_node(int fd);
// ioctl and close on one: the result, -1 with errno on failure.
int node_ioctl(int fd, unsigned long request, void *argument);
int node_close(int fd);

// Direct I/O is never granted: inb and outb cannot be emulated.
int emulated_ioperm(unsigned long from, unsigned long count, int turn_on);

}  // namespace emu

#endif
