#include "link/waits.h"

// One iteration of the delay loop. The barrier keeps the call from being dropped even if
// the build ever lets the optimiser look across translation units.
__attribute__((noinline)) void null_call(void) { asm volatile("" ::: "memory"); }
