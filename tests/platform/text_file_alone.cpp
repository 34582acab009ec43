// Links against the text-file library alone: opening a file needs no port, no run guard.
#include "platform/text_file.h"

int main(int argc, char *argv[]) {
  FILE *fp = argc > 1 ? text_open(argv[1], "r") : nullptr;
  return fp != nullptr && text_close(fp) == 0 ? 0 : 1;
}
