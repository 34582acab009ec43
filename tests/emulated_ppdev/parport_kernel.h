// The emulated kernel behind the shims of preload.cpp: parport's registration and claim,
// parport_pc's registers and soft control copy, ppdev's ioctls and the port table in /proc,
// as the kernel's source has them, with the virtual programmer (sim/) on the port's lines.
// Configured from PIC17KERNEL (kernel_settings.h) and PIC17SIM (the programmer, the port
// table from ports=, the data register as found from data=) at first use; a refused
// setting ends the process with status 3 and the reason on standard error, as build/sim/*
// do. One programmer and one data latch stand behind every port.
#ifndef TESTS_EMULATED_PPDEV_PARPORT_KERNEL_H
#define TESTS_EMULATED_PPDEV_PARPORT_KERNEL_H

#include "tests/support/preload_shims.h"

// The kernel owns /proc/sys/dev/parport and what is under it, and /dev/parportN: its hooks of
// tests/support/preload_shims.h answer them.
namespace emu {

// Direct I/O is never granted: inb and outb cannot be emulated.
int emulated_ioperm(unsigned long from, unsigned long count, int turn_on);

}  // namespace emu

#endif
