#include "etchor/protect_option.h"

#include <cstdio>

#include "common/command_words.h"
#include "console/stderr_note.h"
#include "device/config_word.h"

bool take_protect_word(const char *text, uint16_t *word) {
  uint64_t value = 0;
  if (unsigned_argument(text, UINT16_MAX, &value)) {
    *word = static_cast<uint16_t>(value);
    return true;
  }
  note_on_stderr("--protect=%s: WORD must be a 16-bit number, 0x hexadecimal or decimal\n", text);
  return false;
}

bool protect_word_confirms(uint16_t word, uint16_t file_config_word) {
  fflush(stdout);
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
