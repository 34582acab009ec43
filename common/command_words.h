// How the tools read the words of their command lines.
#ifndef COMMON_COMMAND_WORDS_H
#define COMMON_COMMAND_WORDS_H

#include <cstdint>

// A command-line number: white space, one sign, decimal digits, and nothing after them.
// false when the word holds anything else ("1x", "0x1", "1 2"); a word with no digits at all
// ("", "+") reads as 0. A value beyond 32 bits is held at INT32_MAX or -INT32_MAX, outside
// every range the tools take, so it is refused as out of range rather than wrapped.
bool decimal_argument(const char *word, int32_t *value);

// A command-line number from 0 to `most`: decimal, or hexadecimal (either case) after 0x or
// 0X, and nothing before or after it. False for anything else, `value` untouched: "", "0x",
// a sign or a blank, a digit past the base, a number beyond `most`.
bool unsigned_argument(const char *word, uint64_t most, uint64_t *value);

// Whether `word` is `keyword` (upper case) in any mix of upper and lower case, and nothing
// before or after it.
bool keyword_matches(const char *word, const char *keyword);

#endif
