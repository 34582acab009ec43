// stat, lstat and access beside the shims every emulated device has
// (tests/support/preload_shims.h): libgpiod checks a chip's node and its sysfs attribute
// with them before it trusts the node.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/emulated_gpio/gpio_chip.h"

extern "C" {

int stat(const char *path, struct stat *st) {
  return emu::owns_path(path) ? emu::stat_owned(path, st) : emu::real().stat(path, st);
}

// The chips' nodes are never links: lstat sees what stat sees.
int lstat(const char *path, struct stat *st) {
  return emu::owns_path(path) ? emu::stat_owned(path, st) : emu::real().lstat(path, st);
}

int access(const char *path, int mode) {
  return emu::owns_path(path) ? emu::access_owned(path, mode) : emu::real().access(path, mode);
}

}  // extern "C"
