/*
 * Decides whether a text may stand in a record, decoding it one code point at a time until the
 * first fault, whose reason goes into the caller's buffer. The check of three texts stops at the
 * first one refused and returns its option name, which the note on standard error then quotes.
 * Separately, it fetches the machine's host name.
 */
#include "production/trace_text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/stderr_note.h"

namespace {

// The code point at `s`, its length in `*length`; -1 for a byte that starts no valid UTF-8
// sequence (an overlong form, a surrogate, beyond U+10FFFF, cut short).
int32_t next_code_point(const unsigned char *s, int *length) {
  unsigned c = s[0];
  int count = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  *length = 1;
  if (count == 0) return -1;
  if (count == 1) return static_cast<int32_t>(c);
  // Keeps the lead byte's payload bits: for 0xC3 0xA9 the count is 2, the mask 0x1F leaves 3, and
  // the next byte gives 3 << 6 | 0x29 = 0xE9.
  int32_t value = static_cast<int32_t>(c & (0x7F >> count));
  for (int k = 1; k < count; k++) {
    // The closing NUL fails this test too, so a sequence cut short is not read past the text's
    // end.
    if ((s[k] & 0xC0) != 0x80) return -1;
    value = value << 6 | (s[k] & 0x3F);
  }
  static const int32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // 0xC0 0xAF decodes to 0x2F, below the 0x80 a two-byte form must reach, so it is refused.
  if (value < least[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  *length = count;
  return value;
}

bool shows_as_itself(int32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
  // Bidirectional controls can make a text show in another order than it is stored.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return false;
  return true;
}

}  // namespace

bool trace_text_acceptable(const char *text, char *why, size_t why_size) {
  if (text[0] == '\0') {
    snprintf(why, why_size, "is empty");
    return false;
  }
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  int characters = 0;
  for (size_t at = 0; s[at] != '\0';) {
    int length = 0;
    int32_t c = next_code_point(s + at, &length);
    characters++;
    if (c < 0) {
      snprintf(why, why_size, "is not UTF-8: byte 0x%02x at character %d", s[at], characters);
      return false;
    }
    if (!shows_as_itself(c)) {
      snprintf(why, why_size, "holds U+%04X at character %d, which does not show as text", static_cast<unsigned>(c),
               characters);
      return false;
    }
    // The limit counts code points, not bytes, and a text of exactly that many passes.
    if (characters > TRACE_TEXT_MAX_CHARACTERS) {
      snprintf(why, why_size, "is longer than %d characters", TRACE_TEXT_MAX_CHARACTERS);
      return false;
    }
    at += static_cast<size_t>(length);
  }
  return true;
}

const char *refused_trace_text(const struct trace_texts *texts, char *why, size_t why_size) {
  const struct {
    const char *option;
    const char *text;
  } given[] = {{"product", texts->product}, {"lot", texts->lot}, {"operator", texts->operator_name}};
  for (const auto &g : given)
    if (g.text != nullptr && !trace_text_acceptable(g.text, why, why_size)) return g.option;
  return nullptr;
}

bool station_name(char *name, size_t size) {
  // With no room at all, size - 1 below would wrap around.
  if (size == 0) return false;
  // A name that fills the buffer may come without its NUL.
  if (gethostname(name, size) != 0) name[0] = '\0';
  name[size - 1] = '\0';
  return name[0] != '\0';
}

bool trace_texts_accepted(const struct trace_texts *texts) {
  char why[128];
  const char *refused = refused_trace_text(texts, why, sizeof why);
  if (refused != nullptr) note_on_stderr("--%s=TEXT refused: the text %s\n", refused, why);
  return refused == nullptr;
}
