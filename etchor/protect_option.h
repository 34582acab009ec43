// --protect=WORD: code protection confirmed without the dialogue, for exactly one
// configuration word, so that a script programs protected parts only with the file it meant.
#ifndef ETCHOR_PROTECT_OPTION_H
#define ETCHOR_PROTECT_OPTION_H

#include <cstdint>

enum protect_verdict {
  PROTECT_CONFIRMED,  // WORD is the file's configuration word, and that word protects
  PROTECT_REFUSED,    // WORD is another word, or the file's word does not protect
  PROTECT_BAD_WORD,   // WORD is not a 16-bit number
};

// A 16-bit number, 0x hexadecimal (either case) or decimal, nothing before or after it.
bool read_word_option(const char *text, uint16_t *word);

// Judges `word_text`, the option's WORD, against the configuration word the file gives
// (ERASED when it gives none); a refusal and a bad WORD are said on standard error.
enum protect_verdict judge_protect_option(const char *word_text, uint16_t file_config_word);

#endif
