// ioperm beside the shims every emulated device has (tests/support/preload_shims.h): direct
// I/O goes to the emulated kernel too.
#include "tests/emulated_ppdev/parport_kernel.h"

extern "C" int ioperm(unsigned long from, unsigned long count, int turn_on) {
  return emu::emulated_ioperm(from, count, turn_on);
}
