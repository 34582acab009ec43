/*
 * Prints a warning naming the configuration word and the file, or nothing when the word implies no
 * code protection.
 */
#include "siphor/code_protection.h"

#include <cstdio>

void warn_if_read_back_scrambled(uint16_t config_word, const char *file_name) {
  if (!implies_code_protection(config_word)) return;
  fprintf(stderr,
          "Warning - configuration word 0x%4.4x implies code protection: the device reads its program\n"
          "memory back scrambled, so the program memory in %s is not the program it holds\n",
          static_cast<unsigned>(config_word), file_name);
}
