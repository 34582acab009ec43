// The Linux parallel port behind platform/port_backend.h: ppdev where a node can be used,
// direct I/O otherwise. The port table is in proc_port_table.cpp.
#include <cstdio>
#include <cstring>

#include "platform/direct_io_port.h"
#include "platform/port_backend.h"
#include "platform/ppdev_port.h"
#include "platform/proc_port_table.h"

namespace {

enum class way { none, ppdev, direct_io };
way in_use = way::none;

// The parportN that the port table took this base from.
int parport_with_base(unsigned base) {
  for (int n = 0; n < 3; n++)
    if (parport_base(n) == base) return n;
  return -1;
}

}  // namespace

int backend_acquire(int, unsigned base, char *reason, size_t reason_size) {
  char ppdev_reason[256];
  int n = parport_with_base(base);
  ppdev_outcome outcome = PPDEV_UNAVAILABLE;
  if (n < 0) {
    snprintf(ppdev_reason, sizeof ppdev_reason, "no parport has base address 0x%4.4x", base);
  } else {
    outcome = ppdev_claim(n, ppdev_reason, sizeof ppdev_reason);
  }
  if (outcome == PPDEV_CLAIMED) {
    in_use = way::ppdev;
    return 0;
  }
  // A port that ppdev would not give (another program has it) is not taken by direct I/O.
  if (outcome == PPDEV_REFUSED) {
    snprintf(reason, reason_size, "%s", ppdev_reason);
    return -1;
  }
  char direct_reason[128];
  if (direct_io_claim(base, direct_reason, sizeof direct_reason) == 0) {
    in_use = way::direct_io;
    return 0;
  }
  snprintf(reason, reason_size, "%s; %s", ppdev_reason, direct_reason);
  return -1;
}

uint8_t backend_read(unsigned reg) {
  switch (in_use) {
    case way::ppdev:
      return ppdev_read(reg);
    case way::direct_io:
      return direct_io_read(reg);
    case way::none:
      break;
  }
  return 0xFF;
}

void backend_write(unsigned reg, uint8_t value) {
  switch (in_use) {
    case way::ppdev:
      ppdev_write(reg, value);
      return;
    case way::direct_io:
      direct_io_write(reg, value);
      return;
    case way::none:
      return;
  }
}

void backend_finish(void) {
  if (in_use == way::ppdev) ppdev_release();
  if (in_use == way::direct_io) direct_io_release();
  in_use = way::none;
}
