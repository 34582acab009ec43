// Starting another program as a child process: one fork and one exec, with nothing but
// async-signal-safe calls between them, and every failure on the way to the exec reported
// back to the caller instead of printed by the child.
#ifndef PLATFORM_SPAWN_CHILD_H
#define PLATFORM_SPAWN_CHILD_H

#include <signal.h>
#include <sys/types.h>

struct child_plan {
  const char *path;    // run as it is, no PATH search
  char *const *argv;   // argv[0] first, nullptr last
  int stdio[3];        // what becomes the child's descriptors 0, 1 and 2; -1 keeps the caller's
  const int *kept;     // further descriptors handed over under their own numbers (each > 2)
  int kept_count;
  bool own_group;      // a process group of its own, so that a terminal's signals miss it
  const sigset_t *mask;  // the child's signal mask; nullptr keeps the caller's
};

// 0 with *pid the child, which has reached its program (the exec succeeded); else the errno of
// the step that failed, the child (if one was made) reaped. Every other descriptor of the
// caller's must be close-on-exec for it not to be handed over as well.
int spawn_child(const struct child_plan *plan, pid_t *pid);

#endif
