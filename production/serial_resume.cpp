// The record a part already holds: a part a run stopped on the way (a signal, a key, a lost
// link, a kill) keeps its number when it is run again.
#include <cerrno>
#include <cstring>

#include "platform/in_place_file.h"
#include "production/serial_file_reader.h"
#include "production/serial_numbers.h"

namespace {

// A bit only goes from 1 to 0.
bool can_become(uint16_t found, uint16_t wanted) { return (found & wanted) == wanted; }

// How many of the record's words the part holds, in order, when what follows them is what a
// pass stopped on the way leaves (at most one word on its way there, then erased ones); -1
// when the part cannot be the record's, or holds none of it.
int words_held(const struct device_image *part, const struct serial_record *r) {
  const uint16_t *at = part->user_data + r->address;
  bool any = false;
  for (int k = 0; k < r->word_count; k++) any = any || at[k] != ERASED;
  if (!any) return -1;
  int k = 0;
  while (k < r->word_count && at[k] == r->words[k]) k++;
  if (k == r->word_count) return k;
  if (at[k] != ERASED && !can_become(at[k], r->words[k])) return -1;
  for (int next = k + 1; next < r->word_count; next++)
    if (at[next] != ERASED) return -1;
  return k;
}

bool within_taken(const struct serial_number *serial, uint32_t address) {
  return serial->state == SERIAL_TAKEN && address >= serial->address &&
         address < serial->address + static_cast<uint32_t>(serial->word_count);
}

// Could be this program's serial number: in the device, over no word of the program (the
// words of the record taken are the image's only by this run).
bool could_be_the_programs(const struct serial_number *serial, const struct serial_record *r,
                           const struct device_image *image, int program_words) {
  uint32_t end = r->address + static_cast<uint32_t>(r->word_count);
  if (end > static_cast<uint32_t>(program_words)) return false;
  for (uint32_t a = r->address; a < end; a++)
    if (image->user_data[a] != ERASED && !within_taken(serial, a)) return false;
  return true;
}

bool is_taken_one(const struct serial_number *serial, const struct serial_record *r) {
  return serial->state == SERIAL_TAKEN && r->offset == serial->mark_offset;
}

// The record locked for this run (the one it took already is), or false when another run
// holds it or it was marked meanwhile.
bool lock_for_this_run(const struct serial_number *serial, const struct serial_record *r) {
  if (is_taken_one(serial, r)) return true;
  if (lock_byte(serial->fd, r->offset) != 0) return false;
  if (byte_at(serial->fd, r->offset) == static_cast<unsigned char>(r->mark)) return true;
  unlock_byte(serial->fd, r->offset);
  return false;
}

// What the scan found: the first record of all whose words the part holds (unused or taken,
// locked for this run), the first such marked used; and of the records the part holds the
// start of, the most words, how many records have that many, and the first of them.
struct part_records {
  bool whole_found, whole_used;
  struct serial_record whole, used;
  int most_words, with_most;
  struct serial_record start;
};

void consider(struct part_records *found, const struct serial_number *serial, const struct serial_record *r,
              int held) {
  if (held == r->word_count) {
    if (r->mark == SERIAL_USED_MARK) {
      if (!found->whole_used) found->used = *r;
      found->whole_used = true;
    } else if (!found->whole_found && lock_for_this_run(serial, r)) {
      found->whole = *r;
      found->whole_found = true;
    }
    return;
  }
  if (held > found->most_words) {
    found->most_words = held;
    found->with_most = 0;
  }
  if (held < found->most_words) return;
  if (found->with_most++ == 0) found->start = *r;
}

}  // namespace

enum serial_part_verdict find_part_serial_number(struct serial_number *serial, const struct device_image *part,
                                                 const struct device_image *image, int program_words,
                                                 struct serial_number *duplicate, char *why, size_t why_size) {
  struct part_records found {};
  found.most_words = -1;
  struct serial_record record {};
  struct serial_file_reader reader;
  serial_reader_begin(&reader, serial->fd, serial->path);
  for (;;) {
    enum serial_read got = next_serial_record(&reader, &record, why, why_size);
    if (got == SERIAL_FILE_BAD) {
      if (found.whole_found && !is_taken_one(serial, &found.whole)) unlock_byte(serial->fd, found.whole.offset);
      return SERIAL_PART_FAILED;
    }
    if (got == SERIAL_RECORDS_ENDED) break;
    int held = words_held(part, &record);
    if (held >= 0 && could_be_the_programs(serial, &record, image, program_words))
      consider(&found, serial, &record, held);
  }
  const struct serial_record *chosen = nullptr;
  if (found.whole_found) {
    chosen = &found.whole;
  } else if (found.whole_used) {
    *duplicate = *serial;
    hold_serial_record(duplicate, &found.used);
    duplicate->state = SERIAL_MARKED_USED;
    return SERIAL_PART_DUPLICATE;
  } else if (found.with_most == 1 && found.start.mark != SERIAL_USED_MARK && lock_for_this_run(serial, &found.start)) {
    // Only the start of a number: the part's own only when no other record, used or not,
    // starts as far the same way; a guess could finish it with another part's number.
    chosen = &found.start;
  }
  if (chosen == nullptr) return SERIAL_PART_NEW;
  if (!is_taken_one(serial, chosen)) let_serial_number_go(serial);
  hold_serial_record(serial, chosen);
  serial->resumed = true;
  return SERIAL_PART_RESUMED;
}
