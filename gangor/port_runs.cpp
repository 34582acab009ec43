/*
 * Runs one etchor per port side by side and collects their ends. Signals are blocked by
 * hold_signals and taken one at a time in wait_for_runs, so no handler runs alongside the code
 * that changes the table of runs. Each child writes its output and record into files of its own in
 * a private directory, which must exist before start_runs and stay until the last run has been
 * reported. A nonzero pid marks a run still to be waited for; zero means it has ended or never
 * started.
 */
#include "gangor/port_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int TERMINATING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal the caller had set to be ignored, as nohup does with SIGHUP, is left out of the waited
// set and so does not stop the runs.
bool ignored_at_start(int sig) {
  struct sigaction found {};
  return sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// The etchor beside this program, named as it is with "gangor" for "etchor": as built
// (build/gangor and build/sim/gangor run the etchor in their directory) and as installed
// (gangor runs etchor, gangor-sim runs etchor-sim).
bool find_etchor(char *path, size_t size) {
  // readlink writes no terminator, so one byte is kept back for it.
  ssize_t n = readlink("/proc/self/exe", path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  char *slash = strrchr(path, '/');
  if (slash == nullptr || strncmp(slash + 1, "gangor", 6) != 0) return false;
  // Both names have six letters, so the overwrite leaves any suffix in place: gangor-sim becomes
  // etchor-sim.
  memcpy(slash + 1, "etchor", 6);
  return true;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_etchor(const struct gang *gang, const struct port_run *run, char *const args[]) {
  // In a group of its own the child does not get a Ctrl-C from the terminal directly; gangor takes
  // it and passes it on.
  setpgid(0, 0);
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = open(run->output_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The copies dup2 makes on the standard descriptors stay open across execv, while the originals
  // are closed by O_CLOEXEC.
  if (input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0)
    _exit(127);
  // The blocked mask would outlive execv and leave etchor deaf to the signals passed on to it.
  sigprocmask(SIG_SETMASK, &gang->before, nullptr);
  execv(args[0], args);
  const char *why = "gangor: cannot run etchor\n";
  (void)!write(STDERR_FILENO, why, strlen(why));
  _exit(127);
}

// The argument strings live in this frame. The child works on its own copy after fork, so the
// parent may return while the child is still on its way to execv.
void start_run(struct gang *gang, struct port_run *run, const struct gangor_request *request, const char *etchor) {
  char lpt[4], record[PATH_MAX + 16], serial[PATH_MAX + 16], protect[GANGOR_PROTECT_MAX + 16];
  snprintf(lpt, sizeof lpt, "%d", run->lpt);
  snprintf(record, sizeof record, "--record=%s", run->record_path);
  const char *args[16];
  int n = 0;
  args[n++] = etchor;
  args[n++] = record;
  if (request->serial != nullptr) {
    snprintf(serial, sizeof serial, "--serial=%s", request->serial);
    args[n++] = serial;
  }
  if (request->spend_failed) args[n++] = "--serial-spend-failed";
  if (request->protect != nullptr) {
    snprintf(protect, sizeof protect, "--protect=%s", request->protect);
    args[n++] = protect;
  }
  if (request->force) args[n++] = "--force";
  // A file named like an option is still the file.
  args[n++] = "--";
  args[n++] = request->file_name;
  args[n++] = lpt;
  args[n++] = request->delay;
  if (request->config) args[n++] = "CONFIG";
  args[n] = nullptr;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) become_etchor(gang, run, const_cast<char *const *>(args));
  if (pid < 0) {
    // Encoded as waitpid would give an exit with status 127, the status of a child that could not
    // run etchor. The pid stays 0, so wait_for_runs reports this run at once.
    run->wait_status = 127 << 8;
    return;
  }
  // Also here: a signal passed on before the child got to it must reach its group.
  setpgid(pid, pid);
  run->pid = pid;
}

int remove_entry(const char *dir, const char *name) {
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  return unlink(path);
}

}  // namespace

void hold_signals(struct gang *gang) {
  sigemptyset(&gang->waited);
  sigaddset(&gang->waited, SIGCHLD);
  for (int sig : TERMINATING)
    if (!ignored_at_start(sig)) sigaddset(&gang->waited, sig);
  sigprocmask(SIG_BLOCK, &gang->waited, &gang->before);
  // A reader of the report that went away must not end the wait for the runs.
  signal(SIGPIPE, SIG_IGN);
  gang->signal_number = 0;
}

int make_gang_dir(struct gang *gang) {
  const char *base = getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') base = "/tmp";
  int length = snprintf(gang->dir, sizeof gang->dir, "%s/gangor.XXXXXX", base);
  if (length < 0 || static_cast<size_t>(length) >= sizeof gang->dir) {
    gang->dir[0] = '\0';
    return ENAMETOOLONG;
  }
  if (mkdtemp(gang->dir) != nullptr) return 0;
  int error = errno;
  gang->dir[0] = '\0';
  return error;
}

// The path is filled even on failure, so that main can name it beside the errno access left. The
// last resort, plain "etchor", means the current directory, as neither access nor execv searches
// PATH.
bool choose_etchor(const char *given, char *path, size_t size) {
  if (given != nullptr) snprintf(path, size, "%s", given);
  else if (!find_etchor(path, size)) snprintf(path, size, "etchor");
  return access(path, X_OK) == 0;
}

void start_runs(struct gang *gang, const struct gangor_request *request, const char *etchor) {
  gang->count = request->port_count;
  for (int k = 0; k < gang->count; k++) {
    struct port_run *run = &gang->runs[k];
    *run = {};
    run->lpt = request->ports[k];
    // The port number keeps the names apart, since read_ports refuses a port given twice.
    snprintf(run->record_path, sizeof run->record_path, "%s/lpt%d.json", gang->dir, run->lpt);
    snprintf(run->output_path, sizeof run->output_path, "%s/lpt%d.out", gang->dir, run->lpt);
    start_run(gang, run, request, etchor);
  }
}

void wait_for_runs(struct gang *gang, void (*ended)(struct port_run *run, void *context), void *context) {
  // Runs that could not be started have ended already.
  for (int k = 0; k < gang->count; k++)
    if (gang->runs[k].pid == 0) ended(&gang->runs[k], context);
  for (;;) {
    int running = 0;
    for (int k = 0; k < gang->count; k++) running += gang->runs[k].pid != 0;
    if (running == 0) return;
    siginfo_t info {};
    // A child that ended after the count above has left its SIGCHLD pending, so this returns at
    // once instead of missing it.
    int sig = sigwaitinfo(&gang->waited, &info);
    if (sig < 0) continue;
    if (sig != SIGCHLD) {
      // The first signal decides how gangor itself ends; later ones are still passed on. The loop
      // goes on until the children have ended, so none is left behind.
      if (gang->signal_number == 0) gang->signal_number = sig;
      for (int k = 0; k < gang->count; k++)
        if (gang->runs[k].pid != 0) kill(gang->runs[k].pid, sig);
      continue;
    }
    // One SIGCHLD may stand for several ends.
    for (int k = 0; k < gang->count; k++) {
      struct port_run *run = &gang->runs[k];
      // WNOHANG gives 0 for a child still running, which is passed over until a later SIGCHLD.
      if (run->pid == 0 || waitpid(run->pid, &run->wait_status, WNOHANG) != run->pid) continue;
      run->pid = 0;
      ended(run, context);
    }
  }
}

void remove_gang_dir(struct gang *gang) {
  if (gang->dir[0] == '\0') return;
  DIR *dir = opendir(gang->dir);
  if (dir != nullptr) {
    // Only what the runs made: no subdirectory, no link followed.
    for (struct dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) remove_entry(gang->dir, entry->d_name);
    closedir(dir);
  }
  rmdir(gang->dir);
  gang->dir[0] = '\0';
}

void end_by_signal(struct gang *gang) {
  int sig = gang->signal_number;
  fflush(stdout);
  // The default action is restored before the signal is unblocked and raised, so that the caller
  // sees a death by that signal. The _exit is reached only if raise returns, with 130 for SIGINT.
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}
