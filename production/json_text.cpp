/*
 * Builds JSON text piece by piece in a caller's buffer. The value calls first let separate() write
 * a pending comma and then mark that the next one needs it, so the caller only has to make the
 * calls in document order. Characters end up in put(), which keeps the text NUL-terminated and
 * sets `cut` once something does not fit; a caller checks that flag at the end instead of after
 * each call.
 */
#include "production/json_text.h"

#include <cstring>

namespace {

// Fills from the right, so short values get leading zeros and digits beyond the width are dropped.
// `value` must not be negative.
void put_digits(char *out, int64_t value, int digits) {
  for (int k = digits - 1; k >= 0; k--) {
    out[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// "2026-12-23T09:15:02.123Z", without the C library's time zone code (not signal-safe): the
// civil date from the day count.
void format_utc(int64_t ms, char out[25]) {
  // Division truncates toward zero, so a time before 1970 needs the correction: -1 ms gives day 0
  // and -1, which becomes day -1 and 86399999, the last millisecond of 1969.
  int64_t days = ms / 86400000, in_day = ms % 86400000;
  if (in_day < 0) {
    in_day += 86400000;
    days--;
  }
  // Days are counted from 1 March of year 0, which puts a leap day at the end of its year; an era
  // is 400 years, 146097 days. Day 0 of 1970 gives z 719468, era 4 and day_of_era 135080.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  // Takes the leap days out before dividing by 365: 135080 - 92 + 3 - 0 is 134991, so year_of_era
  // is 369 and day_of_year 306.
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March have 153 days. Day 306 gives month_index 10 and day 1; index 10 is
  // January, which belongs to the next calendar year: 369 + 1600 + 1 = 1970.
  int64_t month_index = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  memcpy(out, "0000-00-00T00:00:00.000Z", 25);
  put_digits(out, year, 4);
  put_digits(out + 5, month, 2);
  put_digits(out + 8, day, 2);
  put_digits(out + 11, in_day / 3600000, 2);
  put_digits(out + 14, in_day / 60000 % 60, 2);
  put_digits(out + 17, in_day / 1000 % 60, 2);
  put_digits(out + 20, in_day % 1000, 3);
}

void put(struct json_text *json, char c) {
  // One byte stays reserved for the NUL. The sum also makes a buffer of size 0 refuse everything.
  if (json->used + 1 >= json->size) {
    json->cut = true;
    return;
  }
  json->bytes[json->used++] = c;
  json->bytes[json->used] = '\0';
}

void put_text(struct json_text *json, const char *text) {
  while (*text != '\0') put(json, *text++);
}

void put_hex_digit(struct json_text *json, unsigned value) { put(json, "0123456789abcdef"[value & 0xF]); }

void put_escape(struct json_text *json, unsigned byte) {
  put_text(json, "\\u00");
  put_hex_digit(json, byte >> 4);
  put_hex_digit(json, byte);
}

// Before a value or a key: the comma that separates it from the one before.
void separate(struct json_text *json) {
  if (json->needs_comma) put(json, ',');
  json->needs_comma = false;
}

// The length of the valid UTF-8 sequence at `s` (no overlong form, no surrogate, at most
// U+10FFFF), or 0.
int utf8_length(const unsigned char *s) {
  unsigned c = s[0];
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so
  // none of them begins a sequence.
  int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4) return 0;
  // A NUL is not a continuation byte, so a sequence torn by the end of the string stops here
  // before anything past it is read.
  for (int k = 1; k < length; k++)
    if ((s[k] & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && s[1] < 0xA0) return 0;  // overlong
  if (c == 0xED && s[1] >= 0xA0) return 0;  // a surrogate
  if (c == 0xF0 && s[1] < 0x90) return 0;  // overlong
  if (c == 0xF4 && s[1] >= 0x90) return 0;  // past U+10FFFF
  return length;
}

}  // namespace

void json_begin(struct json_text *json, char *buffer, size_t size) {
  *json = {.bytes = buffer, .size = size, .used = 0, .cut = size == 0, .needs_comma = false};
  if (size > 0) buffer[0] = '\0';
}

void json_open(struct json_text *json, char bracket) {
  separate(json);
  put(json, bracket);
}

void json_close(struct json_text *json, char bracket) {
  put(json, bracket);
  // The closed object or array is itself an element of the one around it, so what follows it needs
  // a comma.
  json->needs_comma = true;
}

void json_key(struct json_text *json, const char *key) {
  json_string(json, key);
  put(json, ':');
  // json_string has just asked for a comma, which must not come between the colon and the value.
  json->needs_comma = false;
}

void json_null(struct json_text *json) {
  separate(json);
  put_text(json, "null");
  json->needs_comma = true;
}

void json_bool(struct json_text *json, bool value) {
  separate(json);
  put_text(json, value ? "true" : "false");
  json->needs_comma = true;
}

void json_unsigned(struct json_text *json, uint64_t value) {
  separate(json);
  // The largest 64-bit value has 20 digits. They come out lowest first and are put in reverse; the
  // do loop gives 0 its one digit.
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) put(json, digits[--count]);
  json->needs_comma = true;
}

void json_word(struct json_text *json, uint16_t word) {
  separate(json);
  put_text(json, "\"0x");
  for (int shift = 12; shift >= 0; shift -= 4) put_hex_digit(json, word >> shift);
  put(json, '"');
  json->needs_comma = true;
}

void json_string(struct json_text *json, const char *text) {
  separate(json);
  put(json, '"');
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  while (*s != '\0') {
    unsigned c = *s;
    if (c == '"' || c == '\\') {
      put(json, '\\');
      put(json, static_cast<char>(c));
    } else if (c == '\n') {
      put_text(json, "\\n");
    } else if (c == '\t') {
      put_text(json, "\\t");
    } else if (c == '\r') {
      put_text(json, "\\r");
    } else if (c < 0x20 || c == 0x7F) {
      put_escape(json, c);
    } else if (c >= 0x80) {
      int length = utf8_length(s);
      if (length == 0) {
        // Only this byte is escaped; the scan goes on at the next one, which may begin a valid
        // sequence.
        put_escape(json, c);
      } else {
        for (int k = 0; k < length; k++) put(json, static_cast<char>(s[k]));
        s += length;
        continue;
      }
    } else {
      put(json, static_cast<char>(c));
    }
    s++;
  }
  put(json, '"');
  json->needs_comma = true;
}

void json_utc_time(struct json_text *json, int64_t ms) {
  char time[25];
  format_utc(ms, time);
  json_string(json, time);
}
