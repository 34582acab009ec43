// Links against the text-file library alone: opening a file needs no port, no run guard.
#include "platform/text_file.h"

int main(int argc, char *argv[]) { return argc > 1 && text_open(argv[1], "r") != nullptr ? 0 : 1; }
