/*
 * Checks the arguments that describe a series of serial numbers and turns one number of it into
 * device words and those words into a HEX data record. read_number_series does all the range
 * checks, so the later steps compute without any: they rely on a series it accepted.
 */
#include "production/number_series.h"

#include <cstdio>

#include "common/command_words.h"
#include "device/family.h"
#include "hex/hex_record.h"
#include "production/serial_numbers.h"

namespace {

bool refuse(char *why, size_t why_size, const char *what) {
  snprintf(why, why_size, "%s", what);
  return false;
}

// The largest number `words` words hold: a byte each as retlw, 16 bits each raw.
uint64_t largest_number(int words, bool raw) {
  int bits = words * (raw ? 16 : 8);
  // Shifting a 64-bit value by 64 is undefined, so 8 retlw or 4 raw words and more take the full
  // range. Three retlw words give 24 bits, at most 16777215.
  return bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
}

}  // namespace

// The fields are filled as the checks go, so after a refusal `series` may be partly written and
// must not be used.
bool read_number_series(char *const words[], int count, int raw_argument, struct number_series *series, char *why,
                        size_t why_size) {
  if (count == 5 && !keyword_matches(words[4], "RAW")) {
    snprintf(why, why_size, "argument %d must be RAW or absent", raw_argument);
    return false;
  }
  series->raw = count == 5;
  uint64_t address = 0, word_count = 0;
  if (!unsigned_argument(words[0], UINT64_MAX, &series->start)) return refuse(why, why_size, "start must be a number");
  if (!unsigned_argument(words[1], MOST_SERIES_NUMBERS, &series->count) || series->count == 0)
    return refuse(why, why_size, "count must be a number from 1 to 10000000");
  if (!unsigned_argument(words[2], USER_WORDS - 1, &address))
    return refuse(why, why_size, "address must be a word address from 0 to 0x3fff");
  if (!unsigned_argument(words[3], SERIAL_MAX_WORDS, &word_count) || word_count == 0)
    return refuse(why, why_size, "words must be a number from 1 to 127");
  if (address + word_count > USER_WORDS) return refuse(why, why_size, "the words go past word 0x3fff");
  series->address = static_cast<uint16_t>(address);
  series->words = static_cast<int>(word_count);
  uint64_t largest = largest_number(series->words, series->raw);
  // Compares by subtraction because start + count - 1 could wrap. One retlw word holds at most
  // 255: from 250, a count of 6 passes (5 > 5 is false) and 7 is refused. The first test keeps the
  // subtraction from going below zero.
  if (series->start > largest || series->count - 1 > largest - series->start) {
    snprintf(why, why_size, "the last number does not fit in %d %s word%s (at most %llu)", series->words,
             series->raw ? "raw" : "retlw", series->words == 1 ? "" : "s", static_cast<unsigned long long>(largest));
    return false;
  }
  return true;
}

void series_number_words(const struct number_series *series, uint64_t k, uint16_t *out) {
  uint64_t number = series->start + k;
  for (int w = 0; w < series->words; w++) {
    // Words beyond the number's 64 bits get a zero, since a shift that wide is undefined. 0x12345
    // in three raw words is 0x2345, 0x0001, 0x0000.
    if (series->raw) out[w] = w < 4 ? static_cast<uint16_t>(number >> (16 * w)) : 0;
    else out[w] = static_cast<uint16_t>(SERIAL_RETLW | (w < 8 ? (number >> (8 * w)) & 0xFF : 0));
  }
}

void serial_words_record(uint16_t address, const uint16_t *words, int count, struct hex_record *record) {
  record->type = HEX_TYPE_DATA;
  // HEX offsets count bytes, two to a word: word 0x3fff is byte 0x7ffe.
  record->offset = static_cast<uint16_t>(2u * address);
  record->length = 2 * count;
  for (int w = 0; w < count; w++) {
    record->data[2 * w] = static_cast<uint8_t>(words[w] & 0xFF);
    record->data[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
  }
}
