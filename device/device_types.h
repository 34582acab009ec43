// The types of the family the tools know, one row each: how the identification word names
// it and how much program memory it has. A type of the same family is one more row.
#ifndef DEVICE_DEVICE_TYPES_H
#define DEVICE_DEVICE_TYPES_H

#include <cstddef>
#include <cstdint>

struct device_type {
  const char *name;        // as the reports print it
  uint16_t type_code;      // bits 15 to 5 of the identification word
  uint16_t program_words;  // user words 0 to program_words - 1, at most USER_WORDS
};

extern const struct device_type device_types[];
extern const int device_type_count;

// The type a user names ("PIC17C756A", "17c756a", "756a": the name as the reports print it,
// with or without its "PIC" or "PIC17C", in any case), or nullptr when no type is so named.
const struct device_type *device_type_named(const char *name);
// "PIC17C756, PIC17C766, ...": every type's name, for a refusal that lists them.
void list_device_type_names(char *text, size_t size);
// The type of an identification word, or nullptr when no known type has its type code.
const struct device_type *device_type_of_id(uint16_t id);
// Bits 4 to 0 of an identification word.
unsigned revision_of_id(uint16_t id);
// The program words of the type `id` names; all the largest type has (USER_WORDS) for an
// unknown one.
int program_words_of_id(uint16_t id);
// The type `id` names when its program memory ends before `last_address`, a file's last
// user word: a one-time part cannot be erased, so such a file is refused before its first
// word. nullptr when the type holds it, or is unknown.
const struct device_type *type_too_small_for(uint16_t id, int last_address);

#endif
