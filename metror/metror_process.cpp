#include "metror/metror_process.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/run_guard.h"

static int64_t microseconds(const struct timeval *t) {
  return static_cast<int64_t>(t->tv_sec) * 1000000 + t->tv_usec;
}

static void close_pair(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

// Reads everything the child writes until it closes its end; what does not fit is dropped.
static void collect_output(int fd, struct metror_run *run) {
  size_t used = 0;
  for (;;) {
    char chunk[512];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t room = sizeof run->output - 1 - used;
    size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    memcpy(run->output + used, chunk, take);
    used += take;
  }
  run->output[used] = '\0';
}

int run_metror(const char *metror_path, const char *lpt_word, long delay, char key, struct metror_run *run) {
  run->status = -1;
  run->cpu_us = 0;
  run->output[0] = '\0';
  char delay_word[16];
  snprintf(delay_word, sizeof delay_word, "%ld", delay);

  int input[2], output[2];
  if (pipe(input) != 0) return errno;
  if (pipe(output) != 0) {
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
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close_pair(input);
    close_pair(output);
    return error;
  }
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close_pair(input);
    close_pair(output);
    char *const args[] = {const_cast<char *>(metror_path), const_cast<char *>(lpt_word), delay_word,
                          const_cast<char *>("AUTO"), nullptr};
    execv(metror_path, args);
    fprintf(stderr, "cannot run %s: %s\n", metror_path, strerror(errno));
    _exit(127);
  }
  close_pair(input);
  close(output[1]);
  collect_output(output[0], run);
  close(output[0]);

  int wait_status = 0;
  struct rusage usage {};
  while (wait4(pid, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) return errno;
  }
  // A Ctrl-C reaches metror as well; its end is this program's cue to stop too.
  run_guard_checkpoint();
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
