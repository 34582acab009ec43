// A parallel port through the kernel's ppdev driver (/dev/parportN): taken exclusively,
// registers by ioctl, one call per access.
#ifndef PLATFORM_PPDEV_PORT_H
#define PLATFORM_PPDEV_PORT_H

#include <cstddef>
#include <cstdint>

// The directory of the parportN nodes; /dev unless a test points it at a fixture.
void set_parport_dev_root(const char *root);

enum ppdev_outcome {
  PPDEV_CLAIMED,
  PPDEV_UNAVAILABLE,  // no node this process can use: another way to the port may be tried
  PPDEV_REFUSED,      // the node is there but would not give the port, most often because
                      // someone else has it: going round ppdev could disturb that user
};

// Opens parport<n>, asks for it exclusively and claims it. The reason names the node, the
// error and, where there is one, the fix.
ppdev_outcome ppdev_claim(int n, char *reason, size_t reason_size);
// `reg` 0 data, 1 status, 2 control. A failed ioctl goes to port_access_failed.
uint8_t ppdev_read(unsigned reg);
void ppdev_write(unsigned reg, uint8_t value);
void ppdev_release(void);

#endif
