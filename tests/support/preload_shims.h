// The shims an unchanged hardware build meets through LD_PRELOAD when a test emulates a
// kernel device under it (tests/emulated_ppdev, tests/emulated_gpio): every way glibc offers
// to open a path, close and ioctl go to the emulated device for what it owns and on to the
// real call for the rest. Each device's library defines the hooks below.
#ifndef TESTS_SUPPORT_PRELOAD_SHIMS_H
#define TESTS_SUPPORT_PRELOAD_SHIMS_H

#include <sys/stat.h>

#include <string>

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

// What every emulated device does alike. A line appended to the log file `path` (nothing when
// it is empty or cannot be opened), opened and closed around it so that the log survives a
// kill.
void append_log_line(const std::string &path, const std::string &line);
// A setting refused: the reason on standard error, and the process ends with status 3, as
// build/sim/* end on a PIC17SIM they refuse.
[[noreturn]] void refuse(const char *variable, const std::string &why);
// -1 with errno set, the way a system call fails.
int fail(int error);
// PIC17SIM's settings with every data= item taken out: what the device's lines hold says what
// the programmer's data register holds.
std::string without_data_setting(const std::string &settings);

}  // namespace emu

#endif
