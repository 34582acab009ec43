// A small job-control shell for the background tests. Run on a terminal that it leads (a
// tool_session on a pseudo-terminal), it reads one line, then starts PROGRAM in a process
// group of its own in the background of that terminal, as `PROGRAM &` would, and says on the
// terminal what became of it:
//   [job stopped by signal N]  the terminal stopped it (SIGTTOU 22, SIGTTIN 21)
//   [job in foreground]        --fg-on-stop only: given the terminal and continued, as `fg`
//   [job exit N] / [job signal N]
//   [left: TEXT]               what was typed and is still unread once the job has ended
// Without --fg-on-stop a stopped job is killed: nothing in the background should stop.
// Whatever is typed after the first line is waiting on the terminal while the job runs.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char *argv[]) {
  int first = 1;
  bool fg_on_stop = argc > 1 && strcmp(argv[1], "--fg-on-stop") == 0;
  if (fg_on_stop) first++;
  if (first >= argc) {
    fprintf(stderr, "usage: background_job [--fg-on-stop] PROGRAM [ARGS...]\n");
    return 125;
  }
  // A shell takes the terminal back from the background.
  signal(SIGTTOU, SIG_IGN);
  setvbuf(stdout, nullptr, _IONBF, 0);
  char line[256];
  if (read(STDIN_FILENO, line, sizeof line) <= 0) return 125;  // canonical: one line

  pid_t job = fork();
  if (job < 0) return 125;
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_DFL);
    execv(argv[first], argv + first);
    _exit(127);
  }
  setpgid(job, job);

  int status = 0;
  for (;;) {
    if (waitpid(job, &status, WUNTRACED) < 0) return 125;
    if (!WIFSTOPPED(status)) break;
    printf("[job stopped by signal %d]\n", WSTOPSIG(status));
    if (fg_on_stop) {
      tcsetpgrp(STDIN_FILENO, job);
      printf("[job in foreground]\n");
      kill(-job, SIGCONT);
    } else {
      kill(-job, SIGKILL);
    }
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());

  std::string left;
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN)) {
    ssize_t n = read(STDIN_FILENO, line, sizeof line);
    if (n <= 0) break;
    left.append(line, static_cast<size_t>(n));
  }
  while (!left.empty() && (left.back() == '\n' || left.back() == '\r')) left.pop_back();
  if (WIFEXITED(status)) printf("[job exit %d]\n[left: %s]\n", WEXITSTATUS(status), left.c_str());
  else printf("[job signal %d]\n[left: %s]\n", WTERMSIG(status), left.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
