// Reading the device's memory into an image, as siphor and probor do: every read's echo
// checked, so that a lost read never goes into the image as if the device had sent it.
#ifndef COMMON_MEMORY_READ_H
#define COMMON_MEMORY_READ_H

#include <cstdint>

#include "common/sequence_result.h"
#include "hex/device_image.h"
#include "link/programmer_link.h"

// User words 0 to user_words - 1, then the 16 configuration words, into `image`, with the
// supply on and settled; `r` tells where a failure stopped (the configuration area from the
// load of its address on). The supply is left on. The progress line names the pass `pass`.
enum sequence_error read_memory_areas(const struct programmer_link *link, struct device_image *image, int user_words,
                                      struct sequence_result *r, const char *pass = "reading");

// The whole read in one power cycle: supply on and settled, read_memory_areas, then (when
// `device_id` is not nullptr) the identification word, which counts to the configuration area
// and is left as it was when the read stops before it; the supply off on every return.
struct sequence_result read_memory_powered(const struct programmer_link *link, struct device_image *image,
                                           int user_words, uint16_t *device_id, const char *pass = "reading");

// The two lines that report a failed read: where, then what.
void print_read_error(const struct sequence_result *r);

#endif
