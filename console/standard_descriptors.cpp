/*
 * Opens anew what a descriptor leads to, giving an open file description whose flags nobody else
 * shares.
 */
#include "console/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/privileges.h"

int open_own_writer(int fd) {
  if (!runs_as_caller()) return -1;
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  char name[256];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  int own = open(name, flags);
  // ttyname_r overwrites the /proc path in name.
  if (own < 0 && isatty(fd) && ttyname_r(fd, name, sizeof name) == 0) own = open(name, flags);
  return own;
}
