// probor verify: whether the device holds a HEX file, read and compared without writing.
#ifndef PROBOR_FILE_VERIFY_H
#define PROBOR_FILE_VERIFY_H

#include "hex/device_image.h"
#include "link/programmer_link.h"

// The configuration bits the configuration locations program (0 to 4, 6, 14, 15): the rest
// of the word is not the device's to keep, and reads back as the device has it.
#define CONFIG_PROGRAMMED_BITS 0xC05Fu

// Compares user words 0 to the file's last address (erased words included, as etchor
// programs them) and, with `compare_config`, the configuration word. `file` gets the file,
// `device` what was read. The exit status: PROBOR_OK, PROBOR_DIFFERS, a file error or
// PROBOR_CANNOT_OPEN_FILE / PROBOR_NOTHING_TO_COMPARE as etchor reports them,
// PROBOR_FILE_TOO_BIG, PROBOR_CODE_PROTECTED or PROBOR_READ_FAILED.
int verify_file(const struct programmer_link *link, const char *file_name, bool compare_config,
                struct device_image *file, struct device_image *device);

#endif
