#include "etchor/confirmation.h"

#include <cstdio>

#include "common/unanswered_prompt.h"
#include "console/keyboard.h"

namespace {

const char *const NOTHING_PROGRAMMED = "nothing was programmed";

// The answer to the question just asked: true for `wanted`. Input still coming after the
// drain's limit is a stream, not a person, and a wrong key or the end of input no answer:
// each is said once.
bool answered(bool drained, int wanted) {
  fflush(stdout);
  if (!drained) {
    fprintf(stderr,
            "More than %d keys were waiting before the question: input that never ends cannot confirm code "
            "protection, and %s\n",
            DRAIN_LIMIT, NOTHING_PROGRAMMED);
    return false;
  }
  int key = getch();
  if (key == wanted) return true;
  note_if_no_key(key, NOTHING_PROGRAMMED);
  if (key != NO_KEY) fprintf(stderr, "Code protection not confirmed: %s\n", NOTHING_PROGRAMMED);
  return false;
}

}  // namespace

bool confirm_code_protection(void) {
  bool drained = drain_before_question();
  printf("WARNING - config data implies code protected!\n");
  printf("Which is a tad extreme, me thinks\n");
  printf("If you really want to do this, type 'P' in upper case\n");
  printf("Anything else will abort\n");
  if (!answered(drained, 'P')) return false;

  drained = drain_before_question();
  printf("Last chance - To proceed, type 'r' in lower case\n");
  printf("Anything else to abort\n");
  // Keys after the 'r' stay waiting: they abort the programming pass.
  return answered(drained, 'r');
}
