// Reading the device's identification word: the read siphor ends with, and the one etchor
// and probor make before they decide anything about the device.
#ifndef COMMON_IDENTIFICATION_READ_H
#define COMMON_IDENTIFICATION_READ_H

#include <cstdint>

#include "link/programmer_link.h"

// Loads the identification address and reads the word there, both echoes checked, with the
// supply as it is (on). False when a command was lost; `id` is then left as it was.
bool read_identification(const struct programmer_link *link, uint16_t *id);

// The same in a power cycle of its own: lines low, supply on, settle, read, supply off. An
// absent or unpowered programmer gives false. A front-end's progress channel hears the step
// and the device named.
bool read_identification_powered(const struct programmer_link *link, uint16_t *id);

#endif
