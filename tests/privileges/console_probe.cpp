// Writes a line to standard output and one to standard error before and after it gives up its
// privileges, as a set-ID tool does around taking the port.
#include <cstdio>

#include "console/run_start.h"
#include "platform/privileges.h"

int main() {
  console_and_run_guard_begin();
  printf("out before the drop\n");
  fprintf(stderr, "err before the drop\n");
  char reason[200];
  if (drop_privileges(reason, sizeof reason) != 0) {
    printf("refused: %s\n", reason);
    return 1;
  }
  printf("out after the drop\n");
  fprintf(stderr, "err after the drop\n");
  return 0;
}
