// The few fields of a run's record that gangor reports, read back from the JSON object on
// one line that etchor wrote.
#ifndef PRODUCTION_RECORD_FIELDS_H
#define PRODUCTION_RECORD_FIELDS_H

#include <cstddef>

enum record_field_kind { FIELD_ABSENT, FIELD_NULL, FIELD_STRING, FIELD_NUMBER, FIELD_OTHER };

// The value at `path` (keys joined by '.', "device.type") in the object `text`: a string with
// its escapes undone (as UTF-8), a number as written, cut to fit `value`. FIELD_ABSENT also
// for text that is not such an object.
enum record_field_kind record_field(const char *text, const char *path, char *value, size_t value_size);

#endif
