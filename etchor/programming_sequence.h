// Programs the device image into the device: the user words with trial pulses and
// over-programming, a verify pass, and the configuration locations when asked.
#ifndef ETCHOR_PROGRAMMING_SEQUENCE_H
#define ETCHOR_PROGRAMMING_SEQUENCE_H

#include "common/sequence_result.h"
#include "hex/device_image.h"
#include "link/programmer_link.h"

// Programs user words 0 to the image's last address, verifies them, then (`do_config`) the
// configuration locations that hold 0x0000. The result says where it stopped and the last
// word read back. NO_DATA_TO_PROGRAM never touches the lines; every other way out leaves the
// supply off. A key waiting after a word or location stops it with USER_ABORT, the key left
// waiting.
struct sequence_result program(const struct programmer_link *link, const struct device_image *image, bool do_config);

#endif
