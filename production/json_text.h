// A JSON text built into a fixed buffer, for the one-line run records. Nothing here
// allocates or calls stdio, so a record can be made on the way out by a signal.
#ifndef PRODUCTION_JSON_TEXT_H
#define PRODUCTION_JSON_TEXT_H

#include <cstddef>
#include <cstdint>

struct json_text {
  char *bytes;
  size_t size;        // of the buffer
  size_t used;
  bool cut;           // something did not fit: the text is not valid JSON
  bool needs_comma;   // a member or element came before in the open object or array
};

void json_begin(struct json_text *json, char *buffer, size_t size);

// Punctuation and the value forms. A key is written by json_key, the value after it by one
// of the value calls; json_open/json_close for '{' '}' and '[' ']'.
void json_open(struct json_text *json, char bracket);
void json_close(struct json_text *json, char bracket);
void json_key(struct json_text *json, const char *key);
void json_null(struct json_text *json);
void json_bool(struct json_text *json, bool value);
void json_unsigned(struct json_text *json, uint64_t value);
void json_word(struct json_text *json, uint16_t word);  // "0x1234", as the tools print words

// `text` as a JSON string. Valid UTF-8 goes as it is; control characters, '"' and '\'
// escaped; each byte that is not part of valid UTF-8 as \u0080 to \u00ff (so an escape in
// that range always stands for one such byte, never for a character).
void json_string(struct json_text *json, const char *text);

// `ms` since 1970 as a JSON string, "2026-12-23T09:15:02.123Z", as every record has its time.
void json_utc_time(struct json_text *json, int64_t ms);

#endif
