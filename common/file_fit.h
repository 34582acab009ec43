// Whether a file's program fits the device in the socket: a one-time part cannot be erased,
// so a file too big for it is refused before its first word.
#ifndef COMMON_FILE_FIT_H
#define COMMON_FILE_FIT_H

#include <cstdint>

// False when `id` names a known type whose program memory ends before `last_address`, the
// file's last user word; then says so on standard error in one line (device, its last word
// address, the file's). True for an unknown type.
bool file_fits_device(uint16_t id, int last_address);

#endif
