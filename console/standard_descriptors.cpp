/*
 * Puts /dev/null on closed standard descriptors and opens separate writers; a fresh open has its
 * own O_NONBLOCK, where a dup would share the flag.
 */
#include "console/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/privileges.h"

void reopen_closed_standard_descriptors(void) {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, so fd itself once the ones below it are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

int open_own_writer(int fd) {
  if (!runs_as_caller()) return -1;
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  char name[256];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  int own = open(name, flags);
  // Where the /proc link does not open, only a terminal still has a name to try.
  if (own < 0 && isatty(fd) && ttyname_r(fd, name, sizeof name) == 0) own = open(name, flags);
  return own;
}
