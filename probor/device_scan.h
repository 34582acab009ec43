// probor's reads of the device: the identification word in a power cycle of its own, then
// the program memory it decided to read and the configuration locations in another.
#ifndef PROBOR_DEVICE_SCAN_H
#define PROBOR_DEVICE_SCAN_H

#include <cstdint>

#include "common/sequence_result.h"
#include "hex/device_image.h"
#include "link/programmer_link.h"

struct run_record;

// Prints "Reading device..." and the identification report. True with `id` set, and the
// device in the run's record, or false with the failure printed.
bool read_and_report_identification(const struct programmer_link *link, uint16_t *id, struct run_record *record);

// Reads user words 0 to `user_words` - 1 into `image`, then the 16 configuration locations,
// every echo checked. The supply is off on every return.
struct sequence_result scan_device(const struct programmer_link *link, struct device_image *image, int user_words);

// scan_device, and on a failure its report: whether the read succeeded.
bool scan_and_report(const struct programmer_link *link, struct device_image *image, int user_words);

#endif
