#include "metror/metror_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/run_guard.h"
#include "platform/spawn_child.h"

// How long a metror told to stop may take to switch off and end before it is killed.
static const int64_t STOP_GRACE_MS = 3000;

static int64_t microseconds(const struct timeval *t) {
  return static_cast<int64_t>(t->tv_sec) * 1000000 + t->tv_usec;
}

static void close_pair(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

static int64_t now_ms(void) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

static void keep_output(struct metror_run *run, size_t *used, const char *chunk, size_t size) {
  size_t room = sizeof run->output - 1 - *used;
  size_t take = size < room ? size : room;
  memcpy(run->output + *used, chunk, take);
  *used += take;
  run->output[*used] = '\0';
}

// Reads what the child writes (what does not fit is dropped) until it closes its end, the
// deadline passes or a terminating signal comes. False unless the output ended.
static bool collect_output(int fd, struct metror_run *run, int64_t deadline_ms, const sigset_t *waking) {
  size_t used = 0;
  for (;;) {
    if (run_guard_pending_signal() != 0) return false;
    int64_t left = deadline_ms - now_ms();
    if (left <= 0) return false;
    struct timespec wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    struct pollfd ready = {fd, POLLIN, 0};
    int n = ppoll(&ready, 1, &wait, waking);
    if (n <= 0) continue;
    char chunk[512];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    keep_output(run, &used, chunk, static_cast<size_t>(got));
  }
}

// Reaps the child if it ends by the deadline; 0 if it has not.
static pid_t reap_by(pid_t pid, int64_t deadline_ms, int *wait_status, struct rusage *usage) {
  for (;;) {
    pid_t done = wait4(pid, wait_status, WNOHANG, usage);
    if (done != 0 || now_ms() >= deadline_ms) return done;
    struct timespec nap = {0, 10 * 1000000};
    nanosleep(&nap, nullptr);
  }
}

int run_metror(const char *metror_path, const char *lpt_word, long delay, char key, long limit_ms,
               struct metror_run *run) {
  run->status = -1;
  run->timed_out = 0;
  run->cpu_us = 0;
  run->output[0] = '\0';
  char delay_word[16];
  snprintf(delay_word, sizeof delay_word, "%ld", delay);

  int input[2], output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return errno;
  if (pipe2(output, O_CLOEXEC) != 0) {
    int error = errno;
    close_pair(input);
    return error;
  }
  // The answer is in the pipe before metror starts: it cannot have gone by the time it is
  // written, and metror reads it whenever it reaches its prompt.
  if (write(input[1], &key, 1) != 1) {
    int error = errno;
    close_pair(input);
    close_pair(output);
    return error;
  }
  char *const args[] = {const_cast<char *>(metror_path), const_cast<char *>(lpt_word), delay_word,
                        const_cast<char *>("AUTO"), nullptr};
  const struct child_plan child = {.path = metror_path, .argv = args, .stdio = {input[0], output[1], output[1]},
                                   .kept = nullptr, .kept_count = 0, .own_group = false, .mask = nullptr};
  fflush(stdout);
  pid_t pid = 0;
  int error = spawn_child(&child, &pid);
  if (error != 0) {
    close_pair(input);
    close_pair(output);
    return error;
  }
  close_pair(input);
  close(output[1]);
  // The signals the run guard only records; blocked here except while the wait sleeps, so
  // that one ends the wait at once and a second cannot end this process before its child.
  sigset_t blocked, before;
  run_guard_recorded_signals(&blocked);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  int64_t deadline = now_ms() + limit_ms;
  collect_output(output[0], run, deadline, &before);
  close(output[0]);

  int wait_status = 0;
  struct rusage usage {};
  // Its output ended: it is on its way out. Else it is stopped at once for a signal.
  pid_t done = reap_by(pid, run_guard_pending_signal() != 0 ? now_ms() : deadline, &wait_status, &usage);
  if (done == 0) {
    // Passed on: metror then switches off and ends as it would by that signal.
    int sig = run_guard_pending_signal();
    if (sig == 0) run->timed_out = 1;
    kill(pid, sig != 0 ? sig : SIGTERM);
    done = reap_by(pid, now_ms() + STOP_GRACE_MS, &wait_status, &usage);
    if (done == 0) {
      kill(pid, SIGKILL);
      done = wait4(pid, &wait_status, 0, &usage);
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // A Ctrl-C reaches metror as well; its end is this program's cue to stop too.
  run_guard_checkpoint();
  if (done < 0) return errno;
  run->cpu_us = microseconds(&usage.ru_utime) + microseconds(&usage.ru_stime);
  if (WIFEXITED(wait_status)) run->status = WEXITSTATUS(wait_status);
  return 0;
}

long timing_run_figure(const struct metror_run *run) {
  const char *line = strstr(run->output, "Each loop took ");
  if (line == nullptr) return -1;
  char *end = nullptr;
  long figure = strtol(line + strlen("Each loop took "), &end, 10);
  if (end == line + strlen("Each loop took ") || strncmp(end, " usec\n", 6) != 0) return -1;
  return figure;
}
