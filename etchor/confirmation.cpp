#include "etchor/confirmation.h"

#include <cstdio>

#include "common/unanswered_prompt.h"
#include "console/keyboard.h"

namespace {

// Waits for the answer to a question; the end of input is no answer, and is said so.
int answer(void) {
  int key = getch();
  note_if_no_key(key, "nothing was programmed");
  return key;
}

}  // namespace

bool confirm_code_protection(void) {
  drain_keyboard();
  printf("WARNING - config data implies code protected!\n");
  printf("Which is a tad extreme, me thinks\n");
  printf("If you really want to do this, type 'P' in upper case\n");
  printf("Anything else will abort\n");
  if (answer() != 'P') return false;

  drain_keyboard();
  printf("Last chance - To proceed, type 'r' in lower case\n");
  printf("Anything else to abort\n");
  // Keys after the 'r' stay waiting: they abort the programming pass.
  return answer() == 'r';
}
