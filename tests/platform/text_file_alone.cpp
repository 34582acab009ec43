// Links against the text-file library alone: opening a file needs no port, no run guard.
#include "platform/text_file.h"

int main(int argc, char *argv[]) {
  FILE *file = argc > 1 ? text_open(argv[1], "r") : nullptr;
  // Closed, so that the leak check of a sanitizer build finds nothing left.
  return file != nullptr && text_close(file) == 0 ? 0 : 1;
}
