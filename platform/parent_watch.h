// A run started by a front-end (gangor) stops when the front-end ends, however it ends, kill -9
// included. The front-end hands over the read end of a pipe and keeps the write end, to which
// it writes nothing; the kernel closes that end with the front-end's last descriptor, and the
// run then gets SIGTERM from the kernel, as if the front-end had passed one on. Unlike a
// parent-death signal (PR_SET_PDEATHSIG), which the kernel clears at a set-ID exec and at every
// change of identity, this holds for a set-ID tool across its exec and its privilege drop.
#ifndef PLATFORM_PARENT_WATCH_H
#define PLATFORM_PARENT_WATCH_H

// Arms the watch on `fd`, which must be the read end of a pipe; when the other end is closed
// already, SIGTERM is raised at once. 0, or EINVAL for a descriptor that is not a pipe's read
// end, or the errno of what failed.
int watch_parent_pipe(int fd);

#endif
