#include "etchor/protect_option.h"

#include <cstdio>

#include "device/config_word.h"

namespace {

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

bool read_word_option(const char *text, uint16_t *word) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == '\0') return false;
  unsigned long value = 0;
  for (; *text != '\0'; text++) {
    int digit = digit_value(*text, base);
    if (digit < 0) return false;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > 0xFFFF) return false;
  }
  *word = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool take_protect_word(const char *text, uint16_t *word) {
  if (read_word_option(text, word)) return true;
  fflush(stdout);
  fprintf(stderr, "--protect=%s: WORD must be a 16-bit number, 0x hexadecimal or decimal\n", text);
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
