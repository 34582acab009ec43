// A tool installed setuid root (for direct port I/O) gives up root right after it has the
// port: port permission and an open ppdev node survive the drop, so nothing the user names
// is ever opened as root.
#ifndef PLATFORM_PRIVILEGES_H
#define PLATFORM_PRIVILEGES_H

#include <cstddef>
#include <sys/types.h>

// 0 when the process runs as its real user and group (nothing to drop, or dropped and
// checked); -1 with the reason when the drop failed or did not hold. The supplementary
// groups stay the caller's.
int drop_privileges(char *reason, size_t reason_size);

// The process has its real user and group alone: a set-ID start dropped them, or there was
// nothing to drop. What it opens now it opens with the caller's rights.
bool runs_as_caller(void);

// The process was started set-ID (the kernel's AT_SECURE), or still holds an identity other
// than its caller's: what its caller's environment names is not to be taken.
bool started_set_id(void);

// The identity calls, replaceable by tests.
struct identity_calls {
  int (*getresuid)(uid_t *, uid_t *, uid_t *);
  int (*getresgid)(gid_t *, gid_t *, gid_t *);
  int (*setresgid)(gid_t, gid_t, gid_t);
  int (*setresuid)(uid_t, uid_t, uid_t);
};
extern struct identity_calls identity;

#endif
