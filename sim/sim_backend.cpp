// Placeholder backend until the virtual programmer lands.
#include <cstdio>
#include <cstdlib>
#include "platform/port_backend.h"
#include "sim/virtual_programmer.h"
void backend_port_table(uint16_t ports[3]) { ports[0] = 0x378; ports[1] = ports[2] = 0; }
int backend_acquire(int, unsigned, char *, size_t) { return 0; }
uint8_t backend_read(unsigned reg) { return reg == 1 ? 0x87 : 0; }
void backend_write(unsigned, uint8_t) {}
void backend_finish(void) {}
