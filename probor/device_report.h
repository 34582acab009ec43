// probor id and probor blank: what the device in the socket is and whether it was ever
// programmed.
#ifndef PROBOR_DEVICE_REPORT_H
#define PROBOR_DEVICE_REPORT_H

#include "hex/device_image.h"
#include "link/programmer_link.h"
#include "probor/probor_result.h"

struct run_record;

// The identification report, the program memory of the type, whether the configuration word
// implies code protection and whether the device is blank, and the device's checksum on
// standard error. PROBOR_CHECKED, or PROBOR_READ_FAILED. The device and its checksum go into
// the run's record.
struct probor_result identify_device(const struct programmer_link *link, struct device_image *image,
                                     struct run_record *record);

// The program memory of the identified type and the configuration word, checked erased.
// PROBOR_CHECKED when blank, PROBOR_DIFFERS with the programmed words listed,
// PROBOR_READ_FAILED. The device and its checksum go into the run's record.
struct probor_result blank_check_device(const struct programmer_link *link, struct device_image *image,
                                        struct run_record *record);

#endif
