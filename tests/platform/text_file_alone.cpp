// Links against the text-file library alone: opening a file needs no port, no run guard.
#include "platform/text_file.h"

int main(int argc, char *argv[]) {
  FILE *file = argc > 1 ? text_open(argv[1], "r") : nullptr;
  // Closed, so the leak checker of the sanitizer build finds nothing left behind.
  return file != nullptr && text_close(file) == 0 ? 0 : 1;
}
