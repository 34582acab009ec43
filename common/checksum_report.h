// The checksum lines the tools print on standard error: a file's (etchor, probor verify)
// and a device's (siphor, probor id), each over the program memory of the device's type.
#ifndef COMMON_CHECKSUM_REPORT_H
#define COMMON_CHECKSUM_REPORT_H

#include <cstdint>

#include "hex/device_image.h"

// The program words a checksum covers: the identified type's, or all the largest type has
// when the type is unknown or the device could not be identified (`id` nullptr).
int checksum_words(const uint16_t *id);

// The checksum of `image` over checksum_words(id) with `config_word` (the file's word as it
// gives it, ERASED when it gives none).
uint16_t image_checksum(const struct device_image *image, const uint16_t *id, uint16_t config_word);

// False when `config_word` implies code protection (the memory reads back scrambled: no sum
// means anything); else true with image_checksum into `checksum`. Prints nothing.
bool unprotected_checksum(const struct device_image *image, const uint16_t *id, uint16_t config_word,
                          uint16_t *checksum);

// "Checksum of FILE: 0x1234 (0x4000 program words of a PIC17C766, configuration word
// 0xffff)"; for a configuration word that implies code protection a note that a protected
// device reads back scrambled, so that no device checksum will match. Returns the checksum.
uint16_t print_file_checksum(const char *file_name, const struct device_image *image, const uint16_t *id,
                             uint16_t config_word);

// "Checksum of the device: ..." over the image read; a device whose configuration word
// implies code protection gets "not shown" and why, and false. Else true with `checksum`.
bool print_device_checksum(const struct device_image *image, uint16_t id, uint16_t *checksum);

// "0x4000 program words of a PIC17C766", or of the largest memory and why, into `text`.
void describe_checksum_memory(const uint16_t *id, char *text, unsigned long size);

#endif
