// How the tools read the words of their command lines.
#ifndef COMMON_COMMAND_WORDS_H
#define COMMON_COMMAND_WORDS_H

#include <cstdint>

// A command-line number: white space, one sign, decimal digits; only the low 16 bits count,
// as a signed number. A word without leading digits reads as 0.
int16_t decimal_argument(const char *word);

// Whether `word` is `keyword` (upper case) in any mix of upper and lower case, and nothing
// before or after it.
bool keyword_matches(const char *word, const char *keyword);

#endif
