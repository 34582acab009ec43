/*
 * Reads JSON in place, without building a tree or allocating. The scanners share a cursor that
 * each moves past what it has read; after a false the cursor has no useful position and the
 * callers give up. skip_value and the object and array walks call each other for nested values,
 * with a depth count that bounds the recursion. Looking up a path stops at the member it wants,
 * while the whole-object checks go on to the closing brace. The text must end in a NUL, which is
 * what stops a scan of torn input.
 */
#include "production/record_fields.h"

#include <cstring>

namespace {

// Deeper than any record nests: a guard against a damaged file, not a limit of the format.
const int DEEPEST = 16;

void skip_space(const char *&p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
}

// Characters that do not fit are dropped without an error, so a long string is still read to its
// end. With `size` 0 nothing is written, and `out` may be nullptr.
void put(char *out, size_t size, size_t &used, char c) {
  if (used + 1 < size) out[used++] = c;
  if (size > 0) out[used] = '\0';
}

// Three bytes are enough, since four hex digits reach only 0xFFFF. 0xE9 becomes 0xC3 0xA9.
void put_code_point(char *out, size_t size, size_t &used, unsigned c) {
  if (c < 0x80) {
    put(out, size, used, static_cast<char>(c));
  } else if (c < 0x800) {
    put(out, size, used, static_cast<char>(0xC0 | c >> 6));
    put(out, size, used, static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    put(out, size, used, static_cast<char>(0xE0 | c >> 12));
    put(out, size, used, static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    put(out, size, used, static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// At the opening quote; past the closing one after. A code point from a surrogate pair is
// written as the replacement character: the records hold none. A control character must be
// escaped, as JSON has it. `size` 0: read, nothing kept.
bool read_string(const char *&p, char *out, size_t size) {
  size_t used = 0;
  if (size > 0) out[0] = '\0';
  if (*p++ != '"') return false;
  while (*p != '"') {
    // The NUL counts as a control character, so a string with no closing quote fails here. Without
    // the cast, UTF-8 bytes would be negative where char is signed and be refused too.
    if (static_cast<unsigned char>(*p) < 0x20) return false;
    if (*p != '\\') {
      put(out, size, used, *p++);
      continue;
    }
    p++;
    // If the text ends after the backslash, `e` is the NUL and the default case refuses it before
    // anything further is read.
    char e = *p++;
    switch (e) {
      case '"': case '\\': case '/': put(out, size, used, e); break;
      case 'n': put(out, size, used, '\n'); break;
      case 't': put(out, size, used, '\t'); break;
      case 'r': put(out, size, used, '\r'); break;
      case 'b': put(out, size, used, '\b'); break;
      case 'f': put(out, size, used, '\f'); break;
      case 'u': {
        unsigned c = 0;
        for (int k = 0; k < 4; k++) {
          int digit = hex_value(*p++);
          if (digit < 0) return false;
          c = c << 4 | static_cast<unsigned>(digit);
        }
        // Each half of a surrogate pair is replaced on its own, so a pair gives two replacement
        // characters.
        put_code_point(out, size, used, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        break;
      }
      default: return false;
    }
  }
  p++;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_digits(const char *&p) {
  while (is_digit(*p)) p++;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool skip_number(const char *&p) {
  if (*p == '-') p++;
  // A leading 0 stands alone: of "012" only the 0 is taken, and the caller then fails on the 1
  // where it expects a comma or a closing bracket.
  if (*p == '0') p++;
  else if (is_digit(*p)) skip_digits(p);
  else return false;
  if (*p == '.') {
    if (!is_digit(*++p)) return false;
    skip_digits(p);
  }
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (!is_digit(*p)) return false;
    skip_digits(p);
  }
  return true;
}

// Does not look at what follows the word: "nullx" passes here and fails at the caller's check for
// a separator.
bool skip_word(const char *&p, const char *word) {
  size_t length = strlen(word);
  if (strncmp(p, word, length) != 0) return false;
  p += length;
  return true;
}

// The first character is enough because the value has already been read as well-formed.
enum record_field_kind kind_at(const char *p) {
  if (*p == '"') return FIELD_STRING;
  if (*p == 'n') return FIELD_NULL;
  if (*p == '-' || is_digit(*p)) return FIELD_NUMBER;
  return FIELD_OTHER;
}

bool skip_value(const char *&p, int depth);

// At '{'; past the closing brace after, each member handed to `visit` (when there is one)
// once its value has been read.
bool walk_object(const char *&p, int depth, void (*visit)(const struct record_member *, void *), void *context) {
  p++;
  skip_space(p);
  if (*p == '}') {
    p++;
    return true;
  }
  for (;;) {
    skip_space(p);
    // A longer key is cut to 63 bytes, yet read_string still moves past its closing quote.
    char key[64];
    if (!read_string(p, key, sizeof key)) return false;
    skip_space(p);
    if (*p != ':') return false;
    p++;
    skip_space(p);
    // Kept so that the member can point at the value as written, from its first character up to
    // where skip_value leaves the cursor.
    const char *value = p;
    if (!skip_value(p, depth + 1)) return false;
    if (visit != nullptr) {
      struct record_member member = {.key = key, .kind = kind_at(value), .value = value,
                                     .value_size = static_cast<size_t>(p - value)};
      // The member and its key are locals of this loop, so `visit` must copy what it wants to
      // keep.
      visit(&member, context);
    }
    skip_space(p);
    if (*p == '}') {
      p++;
      return true;
    }
    if (*p != ',') return false;
    // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is refused.
    p++;
  }
}

bool skip_array(const char *&p, int depth) {
  p++;
  skip_space(p);
  if (*p == ']') {
    p++;
    return true;
  }
  for (;;) {
    if (!skip_value(p, depth + 1)) return false;
    skip_space(p);
    if (*p == ']') {
      p++;
      return true;
    }
    if (*p != ',') return false;
    p++;
  }
}

bool skip_value(const char *&p, int depth) {
  skip_space(p);
  // Bounds the stack that nested input can use. The outer object is depth 0 and its members'
  // values depth 1; a value at depth 17 is refused, even a plain number.
  if (depth > DEEPEST) return false;
  switch (*p) {
    case '"': return read_string(p, nullptr, 0);
    case '{': return walk_object(p, depth, nullptr, nullptr);
    case '[': return skip_array(p, depth);
    case 't': return skip_word(p, "true");
    case 'f': return skip_word(p, "false");
    case 'n': return skip_word(p, "null");
    default: return skip_number(p);
  }
}

// Copies a number as the run of characters a number can have, without checking its grammar. A
// string that breaks off gives FIELD_ABSENT, though its beginning may already be in `value`.
enum record_field_kind read_value(const char *p, char *value, size_t value_size) {
  if (*p == '"') return read_string(p, value, value_size) ? FIELD_STRING : FIELD_ABSENT;
  if (strncmp(p, "null", 4) == 0) return FIELD_NULL;
  if (*p == '-' || (*p >= '0' && *p <= '9')) {
    size_t used = 0;
    while (*p == '-' || *p == '.' || *p == '+' || (*p | 0x20) == 'e' || (*p >= '0' && *p <= '9'))
      put(value, value_size, used, *p++);
    return FIELD_NUMBER;
  }
  return FIELD_OTHER;
}

// Takes the path one key at a time: for "device.type" it looks for a key of 6 characters,
// "device", and calls itself with "type" on that value. The first match decides. Members before it
// must be well-formed, but nothing after it is read, so a field can be found in a line torn
// further on.
enum record_field_kind find(const char *p, const char *path, char *value, size_t value_size, int depth) {
  skip_space(p);
  if (*p != '{' || depth > DEEPEST) return FIELD_ABSENT;
  const char *dot = strchr(path, '.');
  size_t segment = dot != nullptr ? static_cast<size_t>(dot - path) : strlen(path);
  p++;
  for (;;) {
    skip_space(p);
    char key[64];
    if (!read_string(p, key, sizeof key)) return FIELD_ABSENT;
    skip_space(p);
    if (*p++ != ':') return FIELD_ABSENT;
    skip_space(p);
    // The lengths are compared too, since strncmp alone would let "lot" in the path match a key
    // "lots".
    if (strlen(key) == segment && strncmp(key, path, segment) == 0)
      return dot == nullptr ? read_value(p, value, value_size) : find(p, dot + 1, value, value_size, depth + 1);
    if (!skip_value(p, depth + 1)) return FIELD_ABSENT;
    skip_space(p);
    // At the last member this meets the closing brace instead of a comma: the key is not there.
    if (*p++ != ',') return FIELD_ABSENT;
  }
}

}  // namespace

enum record_field_kind record_field(const char *text, const char *path, char *value, size_t value_size) {
  if (value_size > 0) value[0] = '\0';
  return find(text, path, value, value_size, 0);
}

bool record_is_object(const char *text) {
  const char *p = text;
  skip_space(p);
  if (*p != '{' || !walk_object(p, 0, nullptr, nullptr)) return false;
  // Anything but white space after the closing brace, such as a second record on the same line,
  // makes the answer false.
  skip_space(p);
  return *p == '\0';
}

bool record_members(const char *text, void (*visit)(const struct record_member *member, void *context),
                    void *context) {
  const char *p = text;
  skip_space(p);
  return *p == '{' && walk_object(p, 0, visit, context);
}

void record_member_value(const struct record_member *member, char *value, size_t value_size) {
  if (value_size > 0) value[0] = '\0';
  const char *p = member->value;
  if (member->kind == FIELD_STRING) {
    read_string(p, value, value_size);
  } else if (member->kind == FIELD_NUMBER) {
    size_t used = 0;
    // The value's text has no NUL of its own, so a number is copied by its size; a string ends at
    // its closing quote.
    for (size_t k = 0; k < member->value_size; k++) put(value, value_size, used, p[k]);
  }
}
