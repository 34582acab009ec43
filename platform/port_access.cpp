// The tools' register access: checks the address, hands the byte to the linked backend and
// keeps the one fact a shutdown needs, whether the supply may be on.
#include <cerrno>
#include <cstdio>

#include "platform/port_backend.h"
#include "platform/port_registers.h"
#include "platform/privileges.h"
#include "platform/run_guard.h"

namespace {

bool acquired = false;
unsigned acquired_base = 0;

// Register index for an I/O address, or -1 when it is not a register of the acquired port.
int register_of(unsigned io_address) {
  if (!acquired || io_address < acquired_base || io_address > acquired_base + 2) return -1;
  return static_cast<int>(io_address - acquired_base);
}

}  // namespace

void port_table_read(uint16_t ports[3]) { backend_port_table(ports); }

int port_acquire(int lpt_number, unsigned base, char *reason, size_t reason_size) {
  int result = backend_acquire(lpt_number, base, reason, reason_size);
  if (result != 0) return result;
  // Before the tool opens any file the user named.
  char why[160];
  if (drop_privileges(why, sizeof why) != 0) {
    snprintf(reason, reason_size, "cannot give up root after taking the port: %s", why);
    return -1;
  }
  acquired = true;
  acquired_base = base;
  return 0;
}

uint8_t port_read_byte(unsigned io_address) {
  int reg = register_of(io_address);
  if (reg < 0) {
    port_access_failed("read outside the acquired port", EINVAL);
    return 0xFF;
  }
  run_guard_inside_access(true);
  uint8_t value = backend_read(static_cast<unsigned>(reg));
  run_guard_inside_access(false);
  run_guard_checkpoint();
  return value;
}

void port_write_byte(unsigned io_address, uint8_t value) {
  int reg = register_of(io_address);
  if (reg < 0 || reg == 1) {
    port_access_failed("write outside the data and control registers", EINVAL);
    return;
  }
  // Data bits 0 and 3 are the two supply lines; the flag is raised before a line goes on
  // and lowered only after both are off.
  bool supply = (value & 0x09) != 0;
  if (reg == 0 && supply) run_guard_note_supply(true);
  run_guard_inside_access(true);
  backend_write(static_cast<unsigned>(reg), value);
  run_guard_inside_access(false);
  if (reg == 0 && !supply) run_guard_note_supply(false);
  run_guard_checkpoint();
}
