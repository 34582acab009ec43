// A parallel port through direct I/O (ioperm, inb, outb): x86 only, and only for a process
// that has the right (CAP_SYS_RAWIO) on a kernel that still offers ioperm.
#ifndef PLATFORM_DIRECT_IO_PORT_H
#define PLATFORM_DIRECT_IO_PORT_H

#include <cstddef>
#include <cstdint>

// 0, or -1 with the reason ("direct I/O: ...").
int direct_io_claim(unsigned base, char *reason, size_t reason_size);
uint8_t direct_io_read(unsigned reg);
void direct_io_write(unsigned reg, uint8_t value);
void direct_io_release(void);

#endif
