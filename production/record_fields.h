// A run's record read back from the JSON object on one line that a tool wrote: the value at
// a path (gangor's fields), whether a line is a whole record at all, and its members one by
// one (the yield report's reading).
#ifndef PRODUCTION_RECORD_FIELDS_H
#define PRODUCTION_RECORD_FIELDS_H

#include <cstddef>

enum record_field_kind { FIELD_ABSENT, FIELD_NULL, FIELD_STRING, FIELD_NUMBER, FIELD_OTHER };

// The value at `path` (keys joined by '.', "device.type") in the object `text`: a string with
// its escapes undone (as UTF-8), a number as written, cut to fit `value`. FIELD_ABSENT also
// for text that is not such an object.
enum record_field_kind record_field(const char *text, const char *path, char *value, size_t value_size);

// Whether `text` is one well-formed JSON object (RFC 8259) and nothing else but white space:
// a line a tool wrote whole, not a torn one, one glued to another or junk.
bool record_is_object(const char *text);

// One member of an object as record_members finds it: its key with its escapes undone (cut
// to 63 bytes), the kind of its value (FIELD_OTHER: true, false, an array or an object) and
// the value's text as written, a string with its quotes, an object with its braces. That text
// is not ended by a NUL: an object's members are walked in it by record_members again.
struct record_member {
  const char *key;
  enum record_field_kind kind;
  const char *value;
  size_t value_size;
};

// Hands each member of the object at the start of `text` to `visit`, in order. True when the
// object is well-formed to its closing brace (what follows it is not looked at); false at
// the first fault, the members before it visited.
bool record_members(const char *text, void (*visit)(const struct record_member *member, void *context),
                    void *context);

// A member's value as record_field reads one: a string with its escapes undone, a number as
// written, cut to fit; "" for any other kind.
void record_member_value(const struct record_member *member, char *value, size_t value_size);

#endif
