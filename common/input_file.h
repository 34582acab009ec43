// The HEX file etchor programs and probor verify compares, read whole before the device is
// touched, and the refusal of a file too big for the device in the socket.
#ifndef COMMON_INPUT_FILE_H
#define COMMON_INPUT_FILE_H

#include "device/device_types.h"
#include "hex/device_image.h"
#include "hex/file_result.h"

enum input_file_verdict {
  INPUT_FILE_READ,        // the image holds a program
  INPUT_FILE_NOT_OPENED,  // said on standard error with the system's reason, then the file's
                          // name ("x.hex: cannot open: No such file or directory")
  INPUT_FILE_FAULT,       // said with the fault's text, then on standard error where it is
                          // ("x.hex:2: record type 0x06"); `fault` tells which
  INPUT_FILE_EMPTY,       // read, but no program word: the caller says what it will not do
};

// Erases `image`, says "Reading input file...", reads the file into it and closes it: nothing
// more comes from the file once the device is powered. `fault` is set for INPUT_FILE_FAULT.
enum input_file_verdict read_input_file(const char *file_name, struct device_image *image, enum file_result *fault);

// The refusal of a file whose last user word `last_address` lies beyond `type`'s program
// memory: the device, its last word address and the file's on standard error, then the file
// error on standard output.
void print_file_too_big(const struct device_type *type, int last_address);

#endif
