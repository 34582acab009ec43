/*
 * Delegates to the shared memory read, asking for all USER_WORDS, and returns its result
 * unchanged.
 */
#include "siphor/device_read.h"

#include "common/memory_read.h"

struct sequence_result read_device(const struct programmer_link *link, struct device_image *image,
                                   uint16_t *device_id) {
  return read_memory_powered(link, image, USER_WORDS, device_id);
}
