// The emulated GPIO character device behind tests/support/preload_shims.h and the stat, lstat
// and access shims of preload.cpp: /dev/gpiochipN, their sysfs dev attributes, and the
// ioctls of the kernel's v1 interface that libgpiod 1.6 makes (chip and line information,
// line handle requests, getting and setting values), as drivers/gpio/gpiolib-cdev.c answers
// them, with the virtual programmer (sim/) on the lines PIC17GPIO wires it to. Configured
// from PIC17GPIO (gpio_settings.h) and PIC17SIM at first use; a refused setting ends the
// process with status 3 and the reason on standard error, as build/sim/* do.
#ifndef TESTS_EMULATED_GPIO_GPIO_CHIP_H
#define TESTS_EMULATED_GPIO_GPIO_CHIP_H

#include <sys/stat.h>

#include "tests/support/preload_shims.h"

namespace emu {

// stat, lstat and access of a path the device owns (owns_path): 0, or -1 with errno.
int stat_owned(const char *path, struct stat *st);
int access_owned(const char *path, int mode);

}  // namespace emu

#endif
