// The one narrow interface to hardware. Exactly one backend is linked into each executable:
// the Linux parallel port, the virtual programmer, or a test's recording fake.
#ifndef PLATFORM_PORT_BACKEND_H
#define PLATFORM_PORT_BACKEND_H

#include <cstddef>
#include <cstdint>

void backend_port_table(uint16_t ports[3]);
int backend_acquire(int lpt_number, unsigned base, char *reason, size_t reason_size);
// `reg` is 0 data, 1 status, 2 control. A backend whose access fails calls port_access_failed.
uint8_t backend_read(unsigned reg);
void backend_write(unsigned reg, uint8_t value);
// End of the run (normal exit, signal, fatal error): release the port, flush state.
void backend_finish(void);

// Called by a backend when a register access fails: tries to switch the supply off,
// restores the terminal and ends the process with status 3. Returns only while the process
// is already shutting down, so that the rest of the power-down is still tried.
void port_access_failed(const char *what, int error_number);

#endif
