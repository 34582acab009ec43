// Programs the device image into the device: the user words with trial pulses and
// over-programming, a verify pass, and the configuration locations when asked.
#ifndef ETCHOR_PROGRAMMING_SEQUENCE_H
#define ETCHOR_PROGRAMMING_SEQUENCE_H

#include "common/sequence_result.h"
#include "hex/device_image.h"
#include "link/programmer_link.h"

// Programs user words 0 to the image's last address, verifies them, then (`do_config`) the
// configuration locations that hold 0x0000. The result says where it stopped and the last
// word read back; a read whose command was not echoed ends it as a transmission error. NO_DATA_TO_PROGRAM never touches the lines; every other way out leaves the
// supply off. A key waiting after a word or location stops it with USER_ABORT, the key left
// waiting.
//
// `found`, the device's words as a read before found them (nullptr: none), leaves out every
// word erased both there and in the image: neither pass loads, pulses or reads it, the
// pointer moving past it (a failed move stops at the word it was moving to), and the progress
// counts the words taken.
struct sequence_result program(const struct programmer_link *link, const struct device_image *image, bool do_config,
                               const struct device_image *found = nullptr);

// The verify pass alone, over the words program() would take, in a power cycle of its own:
// for a device that already holds the image. NO_DATA_TO_PROGRAM as program().
struct sequence_result verify_only(const struct programmer_link *link, const struct device_image *image,
                                   const struct device_image *found);

#endif
