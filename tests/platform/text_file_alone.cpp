// Links against the text-file library alone: opening a file needs no port, no run guard.
#include "platform/text_file.h"

// Closed again, so that the leak checker of the sanitizer build finds nothing left over.
int main(int argc, char *argv[]) {
  FILE *fp = argc > 1 ? text_open(argv[1], "r") : nullptr;
  return fp != nullptr && text_close(fp) == 0 ? 0 : 1;
}
