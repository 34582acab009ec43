// Placeholder until the Linux backend lands.
#include <cstdio>
#include "platform/port_backend.h"
void backend_port_table(uint16_t ports[3]) { ports[0] = ports[1] = ports[2] = 0; }
// Acquiring always fails, with the reason cut to fit `size`, so a caller that heeds the -1 goes no
// further.
int backend_acquire(int, unsigned, char *reason, size_t size) { snprintf(reason, size, "not yet"); return -1; }
uint8_t backend_read(unsigned) { return 0; }
void backend_write(unsigned, uint8_t) {}
void backend_finish(void) {}
