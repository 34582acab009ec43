#include "platform/parent_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int watch_parent_pipe(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if (!S_ISFIFO(st.st_mode) || (flags & O_ACCMODE) != O_RDONLY) return EINVAL;
  // The kernel signals a pipe's readers when its last writer goes (fs/pipe.c, pipe_release):
  // with F_SETSIG that is SIGTERM instead of SIGIO, to this process alone.
  if (fcntl(fd, F_SETOWN, getpid()) != 0 || fcntl(fd, F_SETSIG, SIGTERM) != 0 ||
      fcntl(fd, F_SETFL, flags | O_ASYNC) != 0)
    return errno;
  // Gone before the watch was armed: nobody is left to close the end.
  struct pollfd end = {.fd = fd, .events = POLLIN, .revents = 0};
  if (poll(&end, 1, 0) == 1) kill(getpid(), SIGTERM);
  return 0;
}
