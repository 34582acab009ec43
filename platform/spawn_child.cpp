#include "platform/spawn_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace {

// Above the standard three, so that placing one descriptor on 0, 1 or 2 cannot close
// another that is still to be placed.
int above_standard(int fd) { return fd < 0 || fd > 2 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 3); }

[[noreturn]] void fail(int report, int error) {
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// In the child, between fork and exec.
[[noreturn]] void become(const struct child_plan *plan, int report) {
  if (plan->own_group && setpgid(0, 0) != 0) fail(report, errno);
  int source[3];
  for (int k = 0; k < 3; k++) {
    source[k] = above_standard(plan->stdio[k]);
    if (plan->stdio[k] >= 0 && source[k] < 0) fail(report, errno);
  }
  // dup2 leaves the copy without close-on-exec: it is handed over.
  for (int k = 0; k < 3; k++)
    if (source[k] >= 0 && dup2(source[k], k) < 0) fail(report, errno);
  for (int k = 0; k < plan->kept_count; k++) {
    int flags = fcntl(plan->kept[k], F_GETFD);
    if (flags < 0 || fcntl(plan->kept[k], F_SETFD, flags & ~FD_CLOEXEC) != 0) fail(report, errno);
  }
  if (plan->mask != nullptr && sigprocmask(SIG_SETMASK, plan->mask, nullptr) != 0) fail(report, errno);
  execve(plan->path, plan->argv, environ);
  fail(report, errno);
}

}  // namespace

int spawn_child(const struct child_plan *plan, pid_t *pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  for (int k = 0; k < 2; k++) {
    int moved = above_standard(report[k]);
    int error = errno;
    if (moved == report[k]) continue;
    close(report[k]);
    report[k] = moved;
    if (moved < 0) {
      close(report[1 - k]);
      return error;
    }
  }
  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (child == 0) become(plan, report[1]);
  close(report[1]);
  // The report end closes at the exec: nothing to read then.
  int error = 0;
  ssize_t got;
  do got = read(report[0], &error, sizeof error);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *pid = child;
  return 0;
}
