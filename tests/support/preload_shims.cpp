// Every way glibc offers to open a path (open and openat, their 64-bit names and the fortified
// __open_2 family), close, and ioctl (glibc's exact variadic declaration).
#include "tests/support/preload_shims.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace emu {

namespace {

// Finds the definition that a call would reach without this library, as RTLD_NEXT searches only
// what is loaded after it. F has to match that function's own type, since the cast checks nothing.
template <typename F>
F next_symbol(const char *name) {
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) {
    fprintf(stderr, "emulated device: no %s to stand in front of\n", name);
    _exit(3);
  }
  return reinterpret_cast<F>(symbol);
}

}  // namespace

// Looked up at the first call rather than at load, since another library's start-up code may open
// a file before this library's own globals are set up.
const system_calls &real() {
  static const system_calls calls = {next_symbol<int (*)(int, const char *, int, ...)>("openat"),
                                     next_symbol<int (*)(int)>("close"),
                                     next_symbol<int (*)(int, unsigned long, ...)>("ioctl"),
                                     next_symbol<int (*)(const char *, struct stat *)>("stat"),
                                     next_symbol<int (*)(const char *, struct stat *)>("lstat"),
                                     next_symbol<int (*)(const char *, int)>("access")};
  return calls;
}

void append_log_line(const std::string &path, const std::string &line) {
  if (path.empty()) return;
  // Through the real openat, since a plain open here would be the shim below and would ask the
  // device about the path.
  int fd = real().openat(AT_FDCWD, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string text = line + "\n";
  // Line and newline go in one write, so that with O_APPEND the lines of several processes do not
  // mix.
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  real().close(fd);
}

void refuse(const char *variable, const std::string &why) {
  // Puts what was printed earlier ahead of the reason when both streams go to the same place.
  fflush(stdout);
  fprintf(stderr, "%s: %s\n", variable, why.c_str());
  exit(3);
}

int fail(int error) {
  errno = error;
  return -1;
}

std::string without_data_setting(const std::string &settings) {
  std::stringstream items(settings);
  std::string item, kept;
  while (std::getline(items, item, ',')) {
    // Only an item that begins with data= is dropped: a=1,data=5,b=2 becomes a=1,b=2.
    if (item.rfind("data=", 0) == 0) continue;
    kept += (kept.empty() ? "" : ",") + item;
  }
  return kept;
}

}  // namespace emu

namespace {

// The open shims all end here. A relative path goes to the real call without the device being
// asked, whatever dirfd is.
int shim_openat(int dirfd, const char *path, int flags, mode_t mode) {
  // The tools and libraries name the kernel's files by absolute paths.
  if (path != nullptr && path[0] == '/' && emu::owns_path(path)) return emu::open_owned(path, flags);
  return emu::real().openat(dirfd, path, flags, mode);
}

// The mode argument, there only when the flags create a file.
mode_t mode_argument(int flags, va_list arguments) {
  // O_TMPFILE is more than one bit and includes O_DIRECTORY, so the whole value is compared;
  // testing for any bit would take opening a directory for creating a file, and read an argument
  // the caller never passed.
  bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return shim_openat(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return shim_openat(dirfd, path, flags, mode);
}

// What _FORTIFY_SOURCE turns an open without a mode into.
int __open_2(const char *path, int flags) { return shim_openat(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char *path, int flags) { return shim_openat(dirfd, path, flags, 0); }

// Offsets are 64-bit already: the 64-bit names are the same calls.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
// An alias needs its target defined in this same source file.
int openat64(int dirfd, const char *path, int flags, ...) __attribute__((alias("openat")));
int __open64_2(const char *path, int flags) __attribute__((alias("__open_2")));
int __openat64_2(int dirfd, const char *path, int flags) __attribute__((alias("__openat_2")));

int close(int fd) { return emu::is_node(fd) ? emu::node_close(fd) : emu::real().close(fd); }

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  // Read as one pointer-sized word whatever the request takes, and handed on unchanged; what it
  // means is left to the device or the kernel.
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  return emu::is_node(fd) ? emu::node_ioctl(fd, request, argument) : emu::real().ioctl(fd, request, argument);
}

}  // extern "C"
