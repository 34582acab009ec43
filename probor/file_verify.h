// probor verify: whether the device holds a HEX file, read and compared without writing.
#ifndef PROBOR_FILE_VERIFY_H
#define PROBOR_FILE_VERIFY_H

#include "hex/device_image.h"
#include "link/programmer_link.h"
#include "probor/probor_result.h"

struct device_type;
struct run_record;

// Compares user words 0 to the file's last address (erased words included, as etchor
// programs them) and, with `compare_config`, the bits of the configuration word that the
// configuration locations program. `file` gets the file, `device` what was read.
// PROBOR_CHECKED, PROBOR_DIFFERS, the file's refusal as etchor reports it
// (PROBOR_FILE_NOT_OPENED, PROBOR_FILE_FAULT, PROBOR_NOTHING_TO_COMPARE), PROBOR_FILE_TOO_BIG,
// PROBOR_CODE_PROTECTED or PROBOR_READ_FAILED; with `part` (--part, else nullptr), a device of
// another type is PROBOR_WRONG_PART before anything is compared. The file's checksum over the
// identified type's memory goes to standard error and, with the device, into the run's record.
struct probor_result verify_file(const struct programmer_link *link, const char *file_name, bool compare_config,
                                 const struct device_type *part, struct device_image *file,
                                 struct device_image *device, struct run_record *record);

#endif
