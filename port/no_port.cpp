#include <cerrno>
#include <cstdio>

#include "port/port_interface.h"

namespace {

void no_ports(uint16_t ports[3]) {
  for (int i = 0; i < 3; i++) ports[i] = 0;
}

int refuse(int, unsigned, char *reason, size_t reason_size) {
  snprintf(reason, reason_size, "this program reaches no port");
  return PORT_UNAVAILABLE;
}

int no_read(unsigned, uint8_t *value, const char **call) {
  *value = 0xFF;
  *call = "no port acquired";
  return EINVAL;
}

int no_write(unsigned, uint8_t, const char **call) {
  *call = "no port acquired";
  return EINVAL;
}

void nothing_to_finish(void) {}

}  // namespace

const struct port_interface no_port = {"no port", no_ports, nullptr, refuse, no_read, no_write, nothing_to_finish,
                                       nullptr};
