// Serial numbers from a file of one Intel HEX data record per part (the SQTP form): each
// record gives the words one part gets, at their addresses (byte address 2 x word address,
// low byte first, after any extended linear address record), and a record a part has used
// starts with ';' instead of ':'. The file is used in place: the one byte of a record's mark
// changes, nothing else, and a record being programmed is locked so that another run at the
// same time takes the next one. A run that ends however it ends (killed included) lets its
// lock go, so a record not marked used is there for the next part.
#ifndef PRODUCTION_SERIAL_NUMBERS_H
#define PRODUCTION_SERIAL_NUMBERS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "hex/device_image.h"
#include "hex/hex_profile.h"

#define SERIAL_MAX_WORDS (HEX_MAX_DATA_BYTES / 2)
// A record's line, its mark included, its line end not.
#define SERIAL_LINE_ROOM (HEX_LINE_CHARS + 1)

const char SERIAL_UNUSED_MARK = ':';
const char SERIAL_USED_MARK = ';';

// A retlw word (0xB6kk): returns the byte kk. Serial numbers are read back a byte a word.
const uint16_t SERIAL_RETLW = 0xB600;
const uint16_t SERIAL_RETLW_MASK = 0xFF00;

enum serial_state {
  SERIAL_NOT_TAKEN,    // no file, or nothing taken from it
  SERIAL_TAKEN,        // held for this part
  SERIAL_MARKED_USED,  // the part verified and the record is marked
  SERIAL_LEFT,         // the part failed: the record is left for the next part
  SERIAL_SPENT,        // the part failed: the record is marked used all the same
  SERIAL_NOT_MARKED,   // the part verified, but the mark could not be written
};

struct serial_number {
  enum serial_state state;
  int fd;                // the file, or -1
  const char *path;      // as given
  off_t mark_offset;     // of the record's ':'
  int line;              // of the record, from 1
  uint32_t address;      // word address of words[0]
  int word_count;
  uint16_t words[SERIAL_MAX_WORDS];
  int used, busy;        // records found marked used, and held by other runs
};

enum serial_take_result {
  SERIAL_READY,         // `serial` holds the record taken
  SERIAL_FILE_REFUSED,  // cannot be opened or read, or malformed: `why` says which
  SERIAL_NONE_LEFT,     // every record is marked used or held by another run
};

// Opens `path` (a regular file, read-write, with the process's rights), reads every line
// and takes the first data record not marked used that no other run holds. Every line must
// be a valid record (data, extended linear address, or end-of-file as the last), a data
// record's count and address even. `serial` holds what was found in any case (its counts).
enum serial_take_result take_serial_number(const char *path, struct serial_number *serial, char *why,
                                           size_t why_size);

// Whether the record's words lie within `program_words` and over no word `image` sets (not
// ERASED); else false with the reason.
bool serial_number_fits(const struct serial_number *serial, const struct device_image *image, int program_words,
                        char *why, size_t why_size);

// The record's words into `image`, its last address moved up to the last of them.
void put_serial_number(const struct serial_number *serial, struct device_image *image);

// The part verified: the record marked used (':' to ';', synced) and let go. 0, or the errno
// of the failed mark (SERIAL_NOT_MARKED).
int mark_serial_number_used(struct serial_number *serial);

// The part did not verify: the record let go for the next part, or with `spend` marked used
// (as a failed part's number, never to be given again). Async-signal-safe.
void end_serial_number_unused(struct serial_number *serial, bool spend);

// The number the words spell, least significant first: a byte from each when every word is
// a retlw (0xB6kk), else 16 bits from each. False when it does not fit in 64 bits.
bool serial_number_value(const struct serial_number *serial, uint64_t *value);

#endif
