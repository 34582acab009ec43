/*
 * Judges --protect's WORD in two steps that share no state: first the option's text together with
 * CONFIG, then the number against the file's configuration word. Both steps answer with a bool and
 * explain a refusal on standard error; only the number reader stays silent.
 */
#include "etchor/protect_option.h"

#include <cstdio>

#include "common/command_words.h"
#include "console/stderr_note.h"
#include "device/config_word.h"

bool read_protect_word(const char *text, uint16_t *word) {
  uint64_t value = 0;
  // `word` is written only after a successful read, so a refusal leaves the caller's value as it
  // was.
  if (!unsigned_argument(text, UINT16_MAX, &value)) return false;
  *word = static_cast<uint16_t>(value);
  return true;
}

bool protect_option_accepted(const char *text, bool with_config) {
  uint16_t word = 0;
  bool is_word = read_protect_word(text, &word);
  if (is_word && with_config) return true;
  fflush(stdout);
  if (!is_word)
    fprintf(stderr, "--protect=%s: WORD must be a 16-bit number, 0x hexadecimal or decimal\n", text);
  else
    fprintf(stderr,
            "--protect=%s needs CONFIG: without it the configuration word is not programmed and nothing would "
            "protect the part\n",
            text);
  return false;
}

bool protect_word_confirms(uint16_t word, uint16_t file_config_word) {
  fflush(stdout);
  // Tested before equality: a WORD equal to the file's is still refused when that word implies no
  // code protection.
  if (!implies_code_protection(file_config_word)) {
    fprintf(stderr,
            "--protect=0x%4.4x refused: the file's configuration word 0x%4.4x implies no code protection; "
            "nothing was programmed\n",
            static_cast<unsigned>(word), static_cast<unsigned>(file_config_word));
    return false;
  }
  if (word != file_config_word) {
    fprintf(stderr, "--protect=0x%4.4x refused: the file's configuration word is 0x%4.4x; nothing was programmed\n",
            static_cast<unsigned>(word), static_cast<unsigned>(file_config_word));
    return false;
  }
  fprintf(stderr, "Code protection confirmed by --protect=0x%4.4x\n", static_cast<unsigned>(word));
  return true;
}
