// The port backend of the reader's checks: reading a HEX file must never touch the port, so
// any register access ends the run at once.
#include <cstdio>
#include <cstdlib>

#include "platform/port_backend.h"

namespace {

[[noreturn]] void port_touched(const char *what) {
  fprintf(stderr, "hex reader fault: the port was touched (%s)\n", what);
  abort();
}

}  // namespace

void backend_port_table(uint16_t ports[3]) {
  (void)ports;
  port_touched("port table");
}

int backend_acquire(int, unsigned, char *, size_t) { port_touched("acquire"); }

uint8_t backend_read(unsigned) { port_touched("register read"); }

void backend_write(unsigned, uint8_t) { port_touched("register write"); }

// Reached from the exit hook only, which these programs never install.
void backend_finish(void) {}
