// The record a part already holds: a part a run stopped on the way (a signal, a key, a lost
// link, a kill) keeps its number when it is run again.
#include <cerrno>
#include <cstring>

#include "platform/in_place_file.h"
#include "production/serial_file_reader.h"
#include "production/serial_numbers.h"

namespace {

enum part_holds { HOLDS_NONE, HOLDS_ON_THE_WAY, HOLDS_WHOLE };

// A bit only goes from 1 to 0.
bool can_become(uint16_t found, uint16_t wanted) { return (found & wanted) == wanted; }

// A pass programs the words in address order: the record's words, then at most one on its
// way there, then erased ones. A part with none of its words there holds none of it.
enum part_holds holds(const struct device_image *part, const struct serial_record *r) {
  const uint16_t *at = part->user_data + r->address;
  bool any = false;
  for (int k = 0; k < r->word_count; k++) any = any || at[k] != ERASED;
  if (!any) return HOLDS_NONE;
  int k = 0;
  while (k < r->word_count && at[k] == r->words[k]) k++;
  if (k == r->word_count) return HOLDS_WHOLE;
  if (at[k] != ERASED && !can_become(at[k], r->words[k])) return HOLDS_NONE;
  for (k++; k < r->word_count; k++)
    if (at[k] != ERASED) return HOLDS_NONE;
  return HOLDS_ON_THE_WAY;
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

struct candidate {
  bool found;
  struct serial_record record;
};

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

void let_candidate_go(const struct serial_number *serial, struct candidate *c) {
  if (c->found && !is_taken_one(serial, &c->record)) unlock_byte(serial->fd, c->record.offset);
  c->found = false;
}

}  // namespace

enum serial_part_verdict find_part_serial_number(struct serial_number *serial, const struct device_image *part,
                                                 const struct device_image *image, int program_words,
                                                 struct serial_number *duplicate, char *why, size_t why_size) {
  struct candidate whole {}, taken_on_the_way {}, unused_on_the_way {};
  struct serial_record record {}, used_whole {};
  struct serial_file_reader reader;
  bool duplicated = false;
  serial_reader_begin(&reader, serial->fd, serial->path);
  for (;;) {
    enum serial_read got = next_serial_record(&reader, &record, why, why_size);
    if (got == SERIAL_FILE_BAD) {
      let_candidate_go(serial, &whole);
      let_candidate_go(serial, &taken_on_the_way);
      let_candidate_go(serial, &unused_on_the_way);
      return SERIAL_PART_FAILED;
    }
    if (got == SERIAL_RECORDS_ENDED) break;
    enum part_holds held = holds(part, &record);
    if (held == HOLDS_NONE || !could_be_the_programs(serial, &record, image, program_words)) continue;
    if (record.mark == SERIAL_USED_MARK) {
      if (held == HOLDS_WHOLE && !duplicated) {
        used_whole = record;
        duplicated = true;
      }
      continue;
    }
    struct candidate *slot = &unused_on_the_way;
    if (held == HOLDS_WHOLE) slot = &whole;
    else if (record.mark == SERIAL_TAKEN_MARK) slot = &taken_on_the_way;
    if (slot->found || !lock_for_this_run(serial, &record)) continue;
    slot->found = true;
    slot->record = record;
    if (slot == &whole) break;
  }
  // All its words first; a part holding all of a used record's is not finished as another.
  struct candidate *chosen = nullptr;
  if (whole.found) chosen = &whole;
  else if (!duplicated && taken_on_the_way.found) chosen = &taken_on_the_way;
  else if (!duplicated && unused_on_the_way.found) chosen = &unused_on_the_way;
  struct candidate *every[] = {&whole, &taken_on_the_way, &unused_on_the_way};
  for (struct candidate *c : every)
    if (c != chosen) let_candidate_go(serial, c);
  if (chosen != nullptr) {
    if (!is_taken_one(serial, &chosen->record)) let_serial_number_go(serial);
    hold_serial_record(serial, &chosen->record);
    serial->resumed = true;
    return SERIAL_PART_RESUMED;
  }
  if (duplicated) {
    *duplicate = *serial;
    hold_serial_record(duplicate, &used_whole);
    duplicate->state = SERIAL_MARKED_USED;
    return SERIAL_PART_DUPLICATE;
  }
  return SERIAL_PART_NEW;
}
