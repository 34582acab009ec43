/*
 * Completes one stderr sentence with `outcome`, a verb phrase such as "nothing was written".
 */
#include "common/unanswered_prompt.h"

#include <cstdio>

#include "console/keyboard.h"

void note_if_no_key(int key, const char *outcome) {
  if (key != NO_KEY) return;
  fprintf(stderr, "No key could be read (end of input): the run was not confirmed and %s\n", outcome);
}
