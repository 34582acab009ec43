// Arms the parent watch on descriptor argv[1], gives up its privileges as a set-ID tool does,
// says so with its pid, and waits: SIGTERM's default action ends it once its parent is gone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/parent_watch.h"
#include "platform/privileges.h"

int main(int argc, char *argv[]) {
  if (argc != 2) return 2;
  if (watch_parent_pipe(atoi(argv[1])) != 0) return 3;
  char reason[200];
  if (drop_privileges(reason, sizeof reason) != 0) return 4;
  printf("armed %d euid %u\n", static_cast<int>(getpid()), static_cast<unsigned>(geteuid()));
  fflush(stdout);
  for (;;) pause();
}
