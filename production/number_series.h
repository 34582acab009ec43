// A series of serial numbers as numeror writes them into a file and the store generates them:
// `count` numbers from `start`, each one more than the one before, each in `words` words from
// word address `address`: retlw words (0xB6kk, a byte of the number in each, least
// significant first), or raw, 16 bits of the number in each.
#ifndef PRODUCTION_NUMBER_SERIES_H
#define PRODUCTION_NUMBER_SERIES_H

#include <cstddef>
#include <cstdint>

struct hex_record;

// More parts than any production run, and a file that still fits a disk.
#define MOST_SERIES_NUMBERS 10000000ull

struct number_series {
  uint64_t start;
  uint64_t count;
  uint16_t address;  // word address of the first word
  int words;
  bool raw;
};

// The words "start count address words [RAW]" (`count` is 4 or 5) read and checked: true, or
// false with the refusal in `why` ("count must be a number from 1 to 10000000"). RAW's
// refusal names it as argument `raw_argument` of the tool's command line.
bool read_number_series(char *const words[], int count, int raw_argument, struct number_series *series, char *why,
                        size_t why_size);

// The words of the series' number `start + k`, into `out` (series->words of them).
void series_number_words(const struct number_series *series, uint64_t k, uint16_t *out);

// The data record of one part's serial words: `count` words from word address `address`
// (which ends at 0x3fff, so its byte address fits the record's 16 bits), each little-endian.
void serial_words_record(uint16_t address, const uint16_t *words, int count, struct hex_record *record);

#endif
