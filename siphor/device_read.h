// Reading a whole device into the image.
#ifndef SIPHOR_DEVICE_READ_H
#define SIPHOR_DEVICE_READ_H

#include <cstdint>

// Reads the 0x4000 user words into u_data, the 16 configuration words into c_data and the
// identification word into device_id. 0 on success; 6 when a command (a read command
// included) failed before or in the user area, -6 in the configuration area or at the
// identification location. `address`
// tells where it stopped. The supply is off on every return.
int read_device(uint16_t *u_data, uint16_t *c_data);

#endif
