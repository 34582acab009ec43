// The data file siphor leaves: both areas of the image and the end-of-file line.
#ifndef SIPHOR_IMAGE_FILE_H
#define SIPHOR_IMAGE_FILE_H

#include <cstdint>
#include <cstdio>

#include "hex/device_image.h"
#include "hex/file_result.h"

// Writes user words 0 to `user_words` - 1 (the device's program memory: a word above it is no
// memory of the device and would not program back), then (if that worked) the
// configuration area, then the end-of-file line whatever came before, and closes the
// stream. FILE_OK, or FILE_WRITE_ERROR when any line could not be written, a failure that
// shows only at close included; then *error_number is the system's reason (0 when none is
// known).
enum file_result write_image_file(FILE *fp, const struct device_image *image, int user_words, bool include_blanks,
                                  int *error_number = nullptr);

// On standard error, when the identification word names a type with less program memory
// than the image holds: the words read above it were left out of the file.
void note_words_left_out(uint16_t device_id);

#endif
