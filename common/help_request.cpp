#include "common/help_request.h"

#include <cstdio>
#include <cstring>

bool answer_help_request(int argc, char *argv[], const struct tool_help *help) {
  if (argc != 2) return false;
  if (strcmp(argv[1], "--version") == 0) {
    printf("%s version %s\n", help->name, TOOLS_VERSION);
    return true;
  }
  if (strcmp(argv[1], "--help") != 0 && strcmp(argv[1], "-h") != 0) return false;
  printf("Usage: %s %s\n%s\n\n%s", help->name, help->usage, help->summary, help->arguments);
  printf("  -h, --help    this text\n  --version     the version\n");
  return true;
}
