#include "gangor/port_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spawn_child.h"

namespace {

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

int64_t clock_ns(clockid_t clock) {
  struct timespec now {};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::vector<std::string> etchor_words(const struct port_run *run, const struct gangor_request *request,
                                      const char *etchor, int watch_end, int progress_end) {
  std::vector<std::string> words = {etchor};
  if (request->record != nullptr) words.push_back(std::string("--record=") + request->record);
  words.push_back("--record-fd=" + std::to_string(run->record_fd));
  words.push_back("--parent-fd=" + std::to_string(watch_end));
  // Only for a screen: an etchor that says nothing there runs as well.
  if (progress_end >= 0) words.push_back("--progress-fd=" + std::to_string(progress_end));
  std::string serial = run_serial_path(run, request);
  if (!serial.empty()) words.push_back("--serial=" + serial);
  if (request->spend_failed) words.push_back("--serial-spend-failed");
  if (request->protect != nullptr) words.push_back(std::string("--protect=") + request->protect);
  if (request->force) words.push_back("--force");
  if (request->part != nullptr) words.push_back(std::string("--part=") + request->part);
  if (request->product != nullptr) words.push_back(std::string("--product=") + request->product);
  if (request->lot != nullptr) words.push_back(std::string("--lot=") + request->lot);
  if (request->operator_name != nullptr) words.push_back(std::string("--operator=") + request->operator_name);
  // A file named like an option is still the file.
  words.push_back("--");
  words.push_back(request->file_name);
  words.push_back(std::to_string(run->lpt));
  words.push_back(request->delay);
  if (request->config) words.push_back("CONFIG");
  return words;
}

// 0 with the run going, or the errno of what kept it from starting.
int start_run(struct gang *gang, struct port_run *run, const struct gangor_request *request, const char *etchor) {
  if (gang->prepare != nullptr && !gang->prepare(run, gang->prepare_context)) return 0;
  std::string name = "gangor-lpt" + std::to_string(run->lpt);
  run->output_fd = memfd_create((name + "-output").c_str(), MFD_CLOEXEC);
  if (run->record_fd < 0) run->record_fd = memfd_create((name + "-record").c_str(), MFD_CLOEXEC);
  if (run->output_fd < 0 || run->record_fd < 0) return errno;
  int watch[2];
  if (pipe2(watch, O_CLOEXEC) != 0) return errno;
  // gangor reads its end without waiting; the run's end is the run's to make non-blocking.
  int progress[2] = {-1, -1};
  if (gang->progress && pipe2(progress, O_CLOEXEC) != 0) {
    int error = errno;
    close(watch[0]);
    close(watch[1]);
    return error;
  }
  if (progress[0] >= 0) fcntl(progress[0], F_SETFL, O_NONBLOCK);
  run->progress_fd = progress[0];
  std::vector<std::string> words = etchor_words(run, request, etchor, watch[0], progress[1]);
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int error = input < 0 ? errno : 0;
  int handed[4] = {run->record_fd, watch[0]};
  int handed_count = 2;
  for (int fd : {progress[1], run->serial_fd})
    if (fd >= 0) handed[handed_count++] = fd;
  const struct child_plan child = {.path = etchor, .argv = argv.data(), .stdio = {input, run->output_fd, run->output_fd},
                                   .kept = handed, .kept_count = handed_count, .own_group = true,
                                   .mask = &gang->signals.child_mask};
  if (error == 0) {
    fflush(stdout);
    fflush(stderr);
    run->started_ms = clock_ns(CLOCK_REALTIME) / 1000000;
    run->started_ns = clock_ns(CLOCK_MONOTONIC);
    error = spawn_child(&child, &run->pid);
  }
  if (input >= 0) close(input);
  close(watch[0]);
  if (progress[1] >= 0) close(progress[1]);
  if (error != 0) {
    close(watch[1]);
    run->pid = 0;
    return error;
  }
  run->watch_fd = watch[1];
  run->started = true;
  return 0;
}

// What the run's channel holds now, line by line; at its end (the run gone, or its channel
// closed) the channel is closed, a line without its end dropped.
void hear(struct port_run *run, const struct run_watch *watch) {
  char block[4096];
  for (;;) {
    ssize_t got = run->progress_fd >= 0 ? read(run->progress_fd, block, sizeof block) : 0;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) break;
    for (ssize_t k = 0; k < got; k++) {
      if (block[k] != '\n') {
        // A line too long for any of the run's is none of them: dropped.
        if (run->heard_used < sizeof run->heard - 1) run->heard[run->heard_used] = block[k];
        run->heard_used++;
        continue;
      }
      if (run->heard_used < sizeof run->heard) {
        run->heard[run->heard_used] = '\0';
        if (watch->heard != nullptr) watch->heard(run, run->heard, watch->context);
      }
      run->heard_used = 0;
    }
  }
  if (run->progress_fd >= 0) close(run->progress_fd);
  run->progress_fd = -1;
  run->heard_used = 0;
}

void pass_on(struct gang *gang, int sig) {
  if (gang->signal_number == 0) gang->signal_number = sig;
  for (int k = 0; k < gang->count; k++)
    if (gang->runs[k].pid != 0) kill(gang->runs[k].pid, sig);
}

}  // namespace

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
  // A run that is not started is recorded at the tray's start.
  int64_t tray_ms = clock_ns(CLOCK_REALTIME) / 1000000, tray_ns = clock_ns(CLOCK_MONOTONIC);
  for (int k = 0; k < gang->count; k++)
    gang->runs[k] = {.lpt = request->ports[k], .started = false, .start_error = 0, .pid = 0, .wait_status = 0,
                     .output_fd = -1, .record_fd = -1, .watch_fd = -1, .progress_fd = -1, .heard = {},
                     .heard_used = 0, .serial_fd = -1, .held_back = nullptr, .held_back_status = 0,
                     .started_ms = tray_ms, .started_ns = tray_ns};
  for (int k = 0; k < gang->count; k++) {
    int sig = pending_terminating_signal(&gang->signals);
    if (sig != 0) pass_on(gang, sig);
    // Once told to stop, no part more is begun.
    if (gang->signal_number != 0) return;
    gang->runs[k].start_error = start_run(gang, &gang->runs[k], request, etchor);
  }
}

void wait_for_runs(struct gang *gang, const struct run_watch *watch) {
  for (int k = 0; k < gang->count; k++)
    if (!gang->runs[k].started) watch->ended(&gang->runs[k], watch->context);
  for (;;) {
    // Every turn, not only after a SIGCHLD: one stands for any number of ends.
    int running = 0;
    for (int k = 0; k < gang->count; k++) {
      struct port_run *run = &gang->runs[k];
      if (run->pid != 0 && waitpid(run->pid, &run->wait_status, WNOHANG) == run->pid) {
        run->pid = 0;
        close(run->watch_fd);
        run->watch_fd = -1;
        // Its last lines, which it wrote before it ended, come before its end.
        hear(run, watch);
        watch->ended(run, watch->context);
      }
      running += run->pid != 0;
    }
    if (running == 0) return;
    struct pollfd waited[GANGOR_MAX_PORTS + 2];
    int count = 0;
    waited[count++] = {.fd = gang->signals.fd, .events = POLLIN, .revents = 0};
    for (int k = 0; k < gang->count; k++)
      if (gang->runs[k].progress_fd >= 0) waited[count++] = {.fd = gang->runs[k].progress_fd, .events = POLLIN, .revents = 0};
    int write_fd = -1;
    int timeout = watch->turn != nullptr ? watch->turn(watch->context, &write_fd) : -1;
    if (write_fd >= 0) waited[count++] = {.fd = write_fd, .events = POLLOUT, .revents = 0};
    if (poll(waited, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR) continue;
    for (int sig; (sig = take_signal(&gang->signals)) != 0;)
      if (sig != SIGCHLD) pass_on(gang, sig);
    for (int k = 0; k < gang->count; k++)
      if (gang->runs[k].progress_fd >= 0) hear(&gang->runs[k], watch);
  }
}

std::string run_serial_path(const struct port_run *run, const struct gangor_request *request) {
  if (request->serial != nullptr) return request->serial;
  if (run->serial_fd >= 0) return "/dev/fd/" + std::to_string(run->serial_fd);
  return "";
}

void close_run(struct port_run *run) {
  for (int *fd : {&run->output_fd, &run->record_fd, &run->watch_fd, &run->progress_fd, &run->serial_fd})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}
