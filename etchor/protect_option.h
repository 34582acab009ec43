// --protect=WORD: code protection confirmed without the dialogue, for exactly one
// configuration word, so that a script programs protected parts only with the file it meant.
#ifndef ETCHOR_PROTECT_OPTION_H
#define ETCHOR_PROTECT_OPTION_H

#include <cstdint>

// --protect's WORD read into `word`: a 16-bit number, 0x hexadecimal (either case) or decimal,
// nothing before or after it. False, silently, when it is no such number.
bool read_protect_word(const char *text, uint16_t *word);

// Whether --protect=`text` can be taken at all: WORD a 16-bit number, and CONFIG given, without
// which the configuration word is not programmed and nothing would protect the part. Said on
// standard error when not.
bool protect_option_accepted(const char *text, bool with_config);

// Whether `word` confirms the configuration word the file gives (ERASED when it gives none):
// the same word, and one that implies code protection. Said on standard error either way.
bool protect_word_confirms(uint16_t word, uint16_t file_config_word);

#endif
