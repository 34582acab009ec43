// The shims an unchanged hardware build meets through LD_PRELOAD when a test emulates a
// kernel device under it (tests/emulated_ppdev, tests/emulated_gpio): every way glibc offers
// to open a path, close and ioctl go to the emulated device for what it owns and on to the
// real call for the rest. Each device's library defines the hooks below.
#ifndef TESTS_SUPPORT_PRELOAD_SHIMS_H
#define TESTS_SUPPORT_PRELOAD_SHIMS_H

#include <sys/stat.h>

namespace emu {

// The system calls the shims stand in front of, for everything the device does not own.
struct system_calls {
  int (*openat)(int dirfd, const char *path, int flags, ...);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, ...);
  int (*stat)(const char *path, struct stat *st);
  int (*lstat)(const char *path, struct stat *st);
  int (*access)(const char *path, int mode);
};
const system_calls &real();

// Defined by the device: whether it owns this absolute path; open() of one (a descriptor, or
// -1 with errno); whether fd is one of its descriptors; ioctl and close on one (the result,
// -1 with errno on failure).
bool owns_path(const char *path);
int open_owned(const char *path, int flags);
bool is_node(int fd);
int node_ioctl(int fd, unsigned long request, void *argument);
int node_close(int fd);

}  // namespace emu

#endif
