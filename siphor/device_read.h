// Reading a whole device into the image.
#ifndef SIPHOR_DEVICE_READ_H
#define SIPHOR_DEVICE_READ_H

#include <cstdint>

#include "common/sequence_result.h"
#include "hex/device_image.h"
#include "link/programmer_link.h"

// Reads the 0x4000 user words and the 16 configuration words into `image`, and the
// identification word into `device_id` (left as it was when the read stops before it).
// TRANSMISSION_ERROR when a command (a read command included) failed: in the user area, or
// in the configuration area, which for a read includes the identification word. The supply
// is off on every return.
struct sequence_result read_device(const struct programmer_link *link, struct device_image *image,
                                   uint16_t *device_id);

#endif
