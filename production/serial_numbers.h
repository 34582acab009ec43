// Serial numbers from a file of one Intel HEX data record per part (the SQTP form): each
// record gives the words one part gets, at their addresses (byte address 2 x word address,
// low byte first, after any extended linear address record). The file is used in place: only
// the first byte of a record's line, its mark, ever changes:
//   ':'  unused;
//   '!'  taken: written (and synced) before the first pulse that could put the record's words
//        into a part, so that a run killed on the way leaves it taken, never unused. A taken
//        record goes to no blank part: only to the part that holds its words already (the
//        interrupted one, run again), or back to unused with numeror --release;
//   ';'  used: in a part that verified, or spent on a failed one.
// A record a run is working with is locked (its mark's byte), so that another run at the same
// time takes another one; the lock goes with the process however it ends. Before each mark
// the run checks that the name still leads to the file it locked and that the record there is
// still, byte for byte, the one it took: a file edited or replaced meanwhile is marked nowhere.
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
const char SERIAL_TAKEN_MARK = '!';
const char SERIAL_USED_MARK = ';';

// A retlw word (0xB6kk): returns the byte kk. Serial numbers are read back a byte a word.
const uint16_t SERIAL_RETLW = 0xB600;
const uint16_t SERIAL_RETLW_MASK = 0xFF00;

// What became of the record this run took; the record's "state" names all but the first two.
enum serial_state {
  SERIAL_NOT_TAKEN,    // no file, or nothing taken from it
  SERIAL_TAKEN,        // held for this part, the run going on
  SERIAL_MARKED_USED,  // "used": the part verified and the record is marked
  SERIAL_LEFT,         // "left for the next part": unused, as the run found it or released
  SERIAL_KEPT,         // "taken": marked taken, kept for the part that may hold its words
  SERIAL_SPENT,        // "spent": the part failed, the record is marked used all the same
  SERIAL_NOT_MARKED,   // "not marked": a mark could not be written, the line said why
};

struct serial_number {
  enum serial_state state;
  int fd;                // the file, or -1
  const char *path;      // as given
  dev_t device;          // the file the descriptor holds
  ino_t inode;
  off_t mark_offset;     // of the record's mark
  char mark;             // the record's mark as this run last read or wrote it
  char text[SERIAL_LINE_ROOM];  // the record's line as read
  size_t text_size;
  int line;              // of the record, from 1
  uint32_t address;      // word address of words[0]
  int word_count;
  uint16_t words[SERIAL_MAX_WORDS];
  bool resumed;          // the part held this record's words before the run
  // What the last scan found besides: records marked used, held by other runs, and taken by
  // parts no run holds now; one past the last word any record within the largest device has.
  int used, busy, taken;
  uint32_t reach;
};

enum serial_take_result {
  SERIAL_READY,         // `serial` holds the first unused record no other run holds, locked
  SERIAL_ONLY_TAKEN,    // none such, but taken records no run holds: a part that holds one
                        // of them may still have it (find_part_serial_number)
  SERIAL_FILE_REFUSED,  // cannot be opened or read, or malformed: `why` says which
  SERIAL_NONE_LEFT,     // every record is used or held by another run
};

// Opens `path` (a regular file, read-write, with the process's rights), reads every line
// and takes the first unused record that no other run holds. Every line must be a valid
// record (data, extended linear address, or end-of-file as the last), a data record's count
// and address even, and only a data record marked. `serial` holds what was found in any case
// (its counts). Needs no device: for before the supply goes on.
enum serial_take_result take_serial_number(const char *path, struct serial_number *serial, char *why,
                                           size_t why_size);

// Whether the record's words lie within `program_words` and over no word `image` sets (not
// ERASED); else false with the reason. serial_number_within: the first alone.
bool serial_number_fits(const struct serial_number *serial, const struct device_image *image, int program_words,
                        char *why, size_t why_size);
bool serial_number_within(const struct serial_number *serial, int program_words, char *why, size_t why_size);

// The record's words into `image`, its last address moved up to the last of them.
void put_serial_number(const struct serial_number *serial, struct device_image *image);

enum serial_part_verdict {
  SERIAL_PART_NEW,        // the part holds no record's words, or none can be told for sure: it
                          // gets the record taken (and the check judges it)
  SERIAL_PART_RESUMED,    // it holds an unused or taken record's words, all of them or the
                          // start a run stopped on the way had programmed: `serial` is that record
  SERIAL_PART_DUPLICATE,  // it holds all the words of a record marked used: `duplicate` is it
  SERIAL_PART_FAILED,     // the file could not be read again, or is no longer well formed: `why`
};

// Which record the part belongs to, from its words as read (`part`), among the records over
// no program word of `image` (which holds the record taken, if any) and within
// `program_words`: one whose words it holds, all of them, unused or taken and no other run's;
// else one of them marked used (a duplicate); else the one whose start it holds (its first
// words in order, then at most one on its way there, then erased ones: what a pass stopped on
// the way leaves), unused or taken and no other run's, when no other record starts as far the
// same way: where several could be the part's, a guess could give it another part's number.
// The record found is locked and the one taken before let go.
enum serial_part_verdict find_part_serial_number(struct serial_number *serial, const struct device_image *part,
                                                 const struct device_image *image, int program_words,
                                                 struct serial_number *duplicate, char *why, size_t why_size);

// Writes `mark` over the record's mark, then syncs, once the name still leads to the file
// held and the record's line there is the one taken, its mark as this run saw it: 0, or the
// errno with `why` (ESTALE for a file replaced or changed meanwhile: nothing written).
int mark_serial_number(struct serial_number *serial, char mark, char *why, size_t why_size);

// The record let go (its lock), its state what the file marks: SERIAL_MARKED_USED, SERIAL_KEPT
// (taken) or SERIAL_LEFT (unused). Nothing written. Async-signal-safe.
void let_serial_number_go(struct serial_number *serial);

// The number the words spell, least significant first: a byte from each when every word is
// a retlw (0xB6kk), else 16 bits from each. False when it does not fit in 64 bits.
bool serial_number_value(const struct serial_number *serial, uint64_t *value);

#endif
