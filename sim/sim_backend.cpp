// The virtual programmer behind the platform's register interface, for build/sim/*.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/keyboard.h"
#include "platform/port_backend.h"
#include "sim/virtual_programmer.h"

namespace {

void key_to_keyboard(int key) { keyboard_inject(key); }

// The hardware is set up from PIC17SIM at first use, unless a test has set it up already.
// Refused settings end the tool before any register is touched.
void make_ready() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  vp::set_key_sink(key_to_keyboard);
  if (vp::is_configured()) return;
  const char *settings = getenv("PIC17SIM");
  std::string refused = vp::configure(settings != nullptr ? settings : "");
  if (refused.empty()) return;
  fflush(stdout);
  fprintf(stderr, "PIC17SIM: %s\n", refused.c_str());
  exit(3);
}

}  // namespace

void backend_port_table(uint16_t ports[3]) {
  make_ready();
  vp::port_table(ports);
}

int backend_acquire(int, unsigned, char *reason, size_t reason_size) {
  make_ready();
  std::string refused = vp::acquire();
  if (refused.empty()) return 0;
  snprintf(reason, reason_size, "%s", refused.c_str());
  return -1;
}

uint8_t backend_read(unsigned reg) {
  make_ready();
  return vp::read_register(reg);
}

void backend_write(unsigned reg, uint8_t value) {
  make_ready();
  vp::write_register(reg, value);
}

// A run that ended before it used the hardware leaves no chip file behind.
void backend_finish(void) {
  if (vp::is_configured()) vp::finish();
}
