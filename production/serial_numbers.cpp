/*
 * Takes one unused record from a serial-number file, holds it with a lock on its mark byte, and
 * later marks it used or lets it go. The caller takes a record, checks that it fits the image,
 * puts its words there, and ends with one of the two closing calls. The state guards these: they
 * act only on SERIAL_TAKEN and move it on, so a second call does nothing. The descriptor stays
 * open in between, as lock and mark go through it.
 */
#include "production/serial_numbers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "production/serial_file_reader.h"
#include "platform/in_place_file.h"

namespace {

// Called only once the lock is held, since SERIAL_TAKEN is what makes the later calls write to and
// unlock mark_offset. The whole array is copied, but only the first word_count words have a
// meaning.
void take_record(struct serial_number *serial, const struct serial_record *record) {
  serial->state = SERIAL_TAKEN;
  serial->mark_offset = record->offset;
  serial->line = record->line;
  serial->address = record->address;
  serial->word_count = record->word_count;
  memcpy(serial->words, record->words, sizeof serial->words);
}

// Whether the record at `offset` is this run's now: not held by another run, and still not
// marked (another may have marked it after it was read and before its lock went).
int try_to_hold(struct serial_number *serial, off_t offset) {
  int locked = lock_byte(serial->fd, offset);
  if (locked != 0) return locked;
  int mark = byte_at(serial->fd, offset);
  if (mark == SERIAL_UNUSED_MARK) return 0;
  unlock_byte(serial->fd, offset);
  // ESTALE tells the caller that the mark changed in the meantime, which it counts as a used
  // record and not as a failure.
  return mark < 0 ? errno : ESTALE;
}

void let_go(struct serial_number *serial) {
  if (serial->state == SERIAL_TAKEN) unlock_byte(serial->fd, serial->mark_offset);
  serial->state = SERIAL_NOT_TAKEN;
}

}  // namespace

enum serial_take_result take_serial_number(const char *path, struct serial_number *serial, char *why,
                                           size_t why_size) {
  *serial = {};
  serial->state = SERIAL_NOT_TAKEN;
  serial->path = path;
  serial->fd = open_in_place(path, IN_PLACE_UPDATE, why, why_size);
  if (serial->fd < 0) {
    // A bare reason ("No such file or directory") is given the file it is about.
    if (strncmp(why, path, strlen(path)) != 0) {
      // The reason is copied out first because snprintf must not read from the buffer it writes
      // to.
      char reason[256];
      snprintf(reason, sizeof reason, "%s", why);
      snprintf(why, why_size, "%s: %s", path, reason);
    }
    return SERIAL_FILE_REFUSED;
  }
  struct serial_file_reader reader;
  serial_reader_begin(&reader, serial->fd, path);
  // Reading goes on to the end of the file even after a record is taken, so a malformed line
  // further down still refuses the file, and the hold is then let go.
  for (;;) {
    struct serial_record record;
    enum serial_read got = next_serial_record(&reader, &record, why, why_size);
    if (got == SERIAL_RECORDS_ENDED) break;
    if (got == SERIAL_FILE_BAD) {
      let_go(serial);
      return SERIAL_FILE_REFUSED;
    }
    if (record.mark == SERIAL_USED_MARK) {
      serial->used++;
      continue;
    }
    // Later unused records are neither locked nor counted. With marks ; : : : and the second
    // record held by another run, used is 1, busy is 1, the third is taken and the fourth passed
    // over.
    if (serial->state == SERIAL_TAKEN) continue;
    int held = try_to_hold(serial, record.offset);
    if (held == 0) take_record(serial, &record);
    else if (held == EAGAIN) serial->busy++;
    else if (held == ESTALE) serial->used++;
    else {
      snprintf(why, why_size, "%s, line %d: cannot lock the record: %s", path, record.line, strerror(held));
      let_go(serial);
      return SERIAL_FILE_REFUSED;
    }
  }
  if (serial->state == SERIAL_TAKEN) return SERIAL_READY;
  snprintf(why, why_size, "no unused serial number left in %s: %d used, %d held by runs still going", path,
           serial->used, serial->busy);
  return SERIAL_NONE_LEFT;
}

bool serial_number_fits(const struct serial_number *serial, const struct device_image *image, int program_words,
                        char *why, size_t why_size) {
  // The last word is inclusive, so word_count must be at least 1; the reader refuses records
  // without data. With 0x2000 program words, two words at 0x1FFE fit and three do not.
  uint32_t first = serial->address, last = serial->address + static_cast<uint32_t>(serial->word_count) - 1;
  if (last >= static_cast<uint32_t>(program_words)) {
    snprintf(why, why_size,
             "%s, line %d: words 0x%4.4x to 0x%4.4x lie outside the device's program memory (0x0000 to 0x%4.4x)",
             serial->path, serial->line, static_cast<unsigned>(first), static_cast<unsigned>(last),
             static_cast<unsigned>(program_words - 1));
    return false;
  }
  for (uint32_t address = first; address <= last; address++) {
    // A word the program file sets to the ERASED value looks the same as one it does not set, so
    // the record may cover it.
    if (image->user_data[address] == ERASED) continue;
    snprintf(why, why_size, "%s, line %d: word 0x%4.4x is one the program file sets (0x%4.4x)", serial->path,
             serial->line, static_cast<unsigned>(address), static_cast<unsigned>(image->user_data[address]));
    return false;
  }
  return true;
}

// Nothing is checked here: serial_number_fits must have returned true for the same image, or words
// could land outside it or over the program.
void put_serial_number(const struct serial_number *serial, struct device_image *image) {
  for (int k = 0; k < serial->word_count; k++) image->user_data[serial->address + static_cast<uint32_t>(k)] = serial->words[k];
  int last = static_cast<int>(serial->address) + serial->word_count - 1;
  // Only ever raised: a serial number below the program's end leaves last_address as it was.
  if (last > image->last_address) image->last_address = static_cast<int16_t>(last);
}

int mark_serial_number_used(struct serial_number *serial) {
  if (serial->state != SERIAL_TAKEN) return 0;
  // Marked before the unlock: in the other order another run could lock the record, still read ':'
  // and take the same number.
  int error = replace_byte(serial->fd, serial->mark_offset, SERIAL_UNUSED_MARK, SERIAL_USED_MARK);
  unlock_byte(serial->fd, serial->mark_offset);
  serial->state = error == 0 ? SERIAL_MARKED_USED : SERIAL_NOT_MARKED;
  return error;
}

void end_serial_number_unused(struct serial_number *serial, bool spend) {
  if (serial->state != SERIAL_TAKEN) return;
  // Spent: even a mark that could not be written leaves the record as the part that got it.
  if (spend) (void)replace_byte(serial->fd, serial->mark_offset, SERIAL_UNUSED_MARK, SERIAL_USED_MARK);
  unlock_byte(serial->fd, serial->mark_offset);
  serial->state = spend ? SERIAL_SPENT : SERIAL_LEFT;
}

// Before a record is taken word_count is 0, which gives the value 0 and true, so the state has to
// be looked at first.
bool serial_number_value(const struct serial_number *serial, uint64_t *value) {
  return serial_words_value(serial->words, serial->word_count, value);
}
