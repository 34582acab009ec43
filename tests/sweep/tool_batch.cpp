/*
 * Forks one child per run, keeps at most at_once of them going and gathers their results. Each run
 * is prepared in the parent, set up in the child before execve, and found again by pid once
 * waitpid reports it. Output is read back only after the child has ended, so runs going at once
 * need different directories.
 */
#include "tests/sweep/tool_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <stdexcept>

namespace {

struct prepared {
  std::vector<std::string> argv, env;
  // These point into the strings of argv and env, which must not change afterwards. A move keeps
  // them good, but a copy would still point into the original's strings.
  std::vector<char *> argv_p, env_p;
  std::string out_path, err_path;
};

std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  for (auto &s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Everything the child needs is built before the fork.
prepared prepare(const batch_run &run) {
  prepared p;
  p.argv.push_back(run.tool);
  p.argv.insert(p.argv.end(), run.args.begin(), run.args.end());
  p.env = tool_environment({"PIC17SIM=" + run.settings});
  p.argv_p = pointers(p.argv);
  p.env_p = pointers(p.env);
  p.out_path = run.dir + "/stdout";
  p.err_path = run.dir + "/stderr";
  return p;
}

pid_t start(const batch_run &run, prepared &p) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid != 0) return pid;
  int in = open("/dev/null", O_RDONLY);
  int out = open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // 0 is a real limit; only a negative value sets none. The stdout and stderr files count against
  // it too, each on its own.
  if (run.file_size_limit >= 0) {
    signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    rlimit limit = {static_cast<rlim_t>(run.file_size_limit), static_cast<rlim_t>(run.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  alarm(run.timeout_seconds);  // the timer survives exec
  execve(p.argv_p[0], p.argv_p.data(), p.env_p.data());
  _exit(127);
}

}  // namespace

std::vector<tool_result> run_batch(const std::vector<batch_run> &runs, unsigned at_once) {
  // With 0 nothing would start, and waitpid would fail for want of a child.
  if (at_once == 0) at_once = 1;
  std::vector<tool_result> results(runs.size());
  std::vector<prepared> children(runs.size());
  std::map<pid_t, size_t> running;
  size_t next = 0;
  while (next < runs.size() || !running.empty()) {
    while (running.size() < at_once && next < runs.size()) {
      children[next] = prepare(runs[next]);
      running[start(runs[next], children[next])] = next;
      next++;
    }
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("waitpid");
    }
    auto found = running.find(pid);
    // waitpid(-1) also reaps children of this process that were not started here.
    if (found == running.end()) continue;
    // Results keep the order of runs: if run 1 ends before run 0, it still fills results[1].
    tool_result &r = results[found->second];
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_file(children[found->second].out_path);
    r.err = read_file(children[found->second].err_path);
    running.erase(found);
  }
  return results;
}
