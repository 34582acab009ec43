// Real set-ID copies, run as an unprivileged user: what a tool keeps of the caller's groups
// after it gives up root, where its standard output may go, and the virtual programmer
// refusing to run set-ID at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/tool_process.h"

namespace {

const uid_t NOBODY = 65534;

// Why a real set-ID copy cannot be made and run here, or "".
std::string cannot_run_set_id(const std::string &dir) {
  if (geteuid() != 0) return "the test does not run as root, so it cannot make a set-user-ID root copy";
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID) != 0)
    return dir + " is on a file system mounted nosuid";
  return "";
}

// A copy of `program` in a directory the unprivileged user can reach, owned by root with
// these mode bits (04755 set-user-ID, 02755 set-group-ID).
std::string set_id_copy(const std::string &program, const std::string &dir, mode_t mode) {
  std::string copy = dir + "/" + program.substr(program.rfind('/') + 1);
  write_file_bytes(copy, read_file(program));
  EXPECT_EQ(chown(copy.c_str(), 0, 0), 0);
  EXPECT_EQ(chmod(copy.c_str(), mode), 0);
  return copy;
}

// Runs `path` as NOBODY with exactly `groups` as its supplementary groups; its standard
// output and error together, or, with `read_only_output`, that file opened read-only by
// NOBODY in their place. A set-ID process cannot be traced, so the leak checker is off.
tool_result run_as_nobody(const std::string &path, const std::vector<gid_t> &groups,
                          const std::vector<std::string> &args = {}, const std::vector<std::string> &env = {},
                          const std::string &read_only_output = "") {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (setgroups(groups.size(), groups.data()) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        setresuid(NOBODY, NOBODY, NOBODY) != 0)
      _exit(126);
    if (!read_only_output.empty()) {
      int output = open(read_only_output.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
      if (output < 0) _exit(125);
      dup2(output, 1);
      dup2(output, 2);
      close(output);
    }
    std::vector<std::string> env_s = tool_environment(env);
    bool asan = false;
    for (auto &e : env_s)
      if (e.rfind("ASAN_OPTIONS=", 0) == 0) e += ":detect_leaks=0", asan = true;
    if (!asan) env_s.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char *> envp;
    for (auto &e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s = {path};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  tool_result r;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::string reachable_dir() {
  std::string dir = make_temp_dir();
  chmod(dir.c_str(), 0755);
  return dir;
}

// After the drop the groups are the caller's, exactly: none that the caller gave up comes
// back from the group database, and none the caller has is lost.
TEST(SetIdCopy, KeepsTheCallersGroups) {
  std::string dir = reachable_dir();
  std::string why = cannot_run_set_id(dir);
  if (!why.empty()) GTEST_SKIP() << why;
  std::string probe = set_id_copy(DROP_PROBE, dir, 04755);
  const struct {
    std::vector<gid_t> groups;
    std::string expected;
  } cases[] = {
      {{}, "uid 65534 65534 65534 gid 65534 65534 65534 groups\n"},
      {{4321}, "uid 65534 65534 65534 gid 65534 65534 65534 groups 4321\n"},
      {{4321, 4322}, "uid 65534 65534 65534 gid 65534 65534 65534 groups 4321 4322\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    tool_result r = run_as_nobody(probe, c.groups);
    if (r.out.rfind("before: euid 0\n", 0) != 0) GTEST_SKIP() << "the set-user-ID bit did not take effect: " << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), c.expected);
  }
}

// A set-ID copy of a virtual-programmer tool would read PIC17SIM and open its files with the
// raised identity: it refuses to start, and a root-owned chip and dump stay as they were.
TEST(SetIdCopy, VirtualProgrammerRefusesToRunSetId) {
  std::string dir = reachable_dir();
  std::string why = cannot_run_set_id(dir);
  if (!why.empty()) GTEST_SKIP() << why;
  std::string chip = dir + "/root.hex", vcd = dir + "/root.vcd";
  write_file_bytes(chip, ":00000001FF\n");
  write_file_bytes(vcd, "root's own\n");
  chmod(chip.c_str(), 0600);
  chmod(vcd.c_str(), 0600);
  for (mode_t mode : {04755, 02755}) {
    SCOPED_TRACE(mode == 04755 ? "set-user-ID" : "set-group-ID");
    std::string tool = set_id_copy(sim_tool("metror"), dir, static_cast<mode_t>(mode));
    tool_result r = run_as_nobody(tool, {}, {"1", "0", "AUTO"}, {"PIC17SIM=chip=" + chip + ",vcd=" + vcd});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("PIC17SIM: the virtual programmer does not run set-user-ID or set-group-ID\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(vcd), "root's own\n");
    EXPECT_FALSE(file_exists(chip + ".lock"));
    unlink(tool.c_str());
  }
}

// A map of the caller's could hand a set-ID tool lines the administrator never gave to the
// programmer: such a tool refuses PIC17_PORTS before it touches any port.
TEST(SetIdCopy, TakesNoPortMapFromTheCaller) {
  std::string dir = reachable_dir();
  std::string why = cannot_run_set_id(dir);
  if (!why.empty()) GTEST_SKIP() << why;
  write_file_bytes(dir + "/ports", "1 direct-io\n");
#ifdef SANITIZED_BUILD
  // The leak checker cannot stop a set-group-ID process's threads: there the status would be its.
  const mode_t modes[] = {04755};
#else
  const mode_t modes[] = {04755, 02755};
#endif
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode == 04755 ? "set-user-ID" : "set-group-ID");
    std::string tool = set_id_copy(hardware_tool("siphor"), dir, static_cast<mode_t>(mode));
    tool_result r = run_as_nobody(tool, {}, {dir + "/out.hex", "1", "0"}, {"PIC17_PORTS=" + dir + "/ports"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("Error - port map refused: PIC17_PORTS is not taken by a set-user-ID or set-group-ID tool "
                         "(the map is /etc/pic17/ports)\n"),
              std::string::npos)
        << r.out;
    unlink(tool.c_str());
  }
}

// What a FIFO or a terminal was sent, read back by the test, which made it.
struct readable_output {
  std::string path;
  int read_end = -1;
  int kept_open = -1;  // a terminal's own side, open until the test ends
  ~readable_output() {
    close(read_end);
    if (kept_open >= 0) close(kept_open);
  }
  std::string taken() const {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(read_end, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }
};

void make_fifo(readable_output &o, const std::string &path, uid_t owner) {
  o.path = path;
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  o.read_end = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(o.read_end, 0);
}

void make_root_terminal(readable_output &o) {
  o.read_end = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(o.read_end, 0);
  ASSERT_EQ(grantpt(o.read_end), 0);
  ASSERT_EQ(unlockpt(o.read_end), 0);
  o.path = ptsname(o.read_end);
  ASSERT_EQ(chown(o.path.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(o.path.c_str(), 0644), 0);
  o.kept_open = open(o.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(o.kept_open, 0);
  fcntl(o.read_end, F_SETFL, O_NONBLOCK);
}

// A read-only descriptor of root's 0644 FIFO or terminal on standard output and error: the
// caller may read there, not write, and neither may a set-user-ID root copy in its name,
// before or after it gives up root, nor one that never does (probor finding no port, or
// refusing its command line). On a FIFO of the caller's own the lines still go out, in order,
// once the copy runs with the caller's rights.
TEST(SetIdCopy, NeverWritesWithRootsRightsWhereTheCallerCouldNot) {
  std::string dir = reachable_dir();
  std::string why = cannot_run_set_id(dir);
  if (!why.empty()) GTEST_SKIP() << why;
  std::string probe = set_id_copy(CONSOLE_PROBE, dir, 04755);
  std::string probor = set_id_copy(hardware_tool("probor"), dir, 04755);
  enum place { ROOTS_FIFO, ROOTS_TERMINAL, CALLERS_FIFO };
  const struct {
    const char *name;
    place where;
    std::string tool;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"probe, root's FIFO", ROOTS_FIFO, probe, {}, ""},
      {"probe, root's terminal", ROOTS_TERMINAL, probe, {}, ""},
      {"probor, root's FIFO", ROOTS_FIFO, probor, {"id", "1", "0"}, ""},
      {"probor refusing its command line, root's terminal", ROOTS_TERMINAL, probor, {"--no-such-option", "id", "1", "0"}, ""},
      {"probe, the caller's FIFO", CALLERS_FIFO, probe, {},
       "out before the drop\nerr before the drop\nout after the drop\nerr after the drop\n"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    readable_output output;
    if (c.where == ROOTS_TERMINAL) make_root_terminal(output);
    else make_fifo(output, dir + "/fifo" + std::to_string(n++), c.where == ROOTS_FIFO ? 0 : NOBODY);
    if (HasFatalFailure()) return;
    tool_result r = run_as_nobody(c.tool, {}, c.args, {}, output.path);
    EXPECT_NE(r.status, 125) << "the caller could not open " << output.path;
    if (c.tool == probe) {
      EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(output.taken(), c.expected);
  }
}

// A set-user-ID copy started by a front-end that runs as the caller: the kernel clears a
// parent-death signal at such an exec and again at the drop, but the parent watch still ends
// the copy by SIGTERM once the front-end is killed (the test takes the orphan in to see how).
TEST(SetIdCopy, StopsWhenTheFrontEndThatStartedItIsKilled) {
  std::string dir = reachable_dir();
  std::string why = cannot_run_set_id(dir);
  if (!why.empty()) GTEST_SKIP() << why;
  std::string probe = set_id_copy(PARENT_WATCH_PROBE, dir, 04755);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int said[2];
  ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
  std::vector<std::string> env_s = tool_environment({"ASAN_OPTIONS=detect_leaks=0"});
  std::vector<char *> envp;
  for (auto &e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t front_end = fork();
  if (front_end == 0) {
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0 || setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        setresuid(NOBODY, NOBODY, NOBODY) != 0)
      _exit(126);
    if (fork() == 0) {
      std::string fd = std::to_string(watch[0]);
      char *const argv[] = {probe.data(), fd.data(), nullptr};
      if (dup2(said[1], 1) < 0 || fcntl(watch[0], F_SETFD, 0) != 0) _exit(126);
      execve(probe.c_str(), argv, envp.data());
      _exit(127);
    }
    for (;;) pause();
  }
  close(said[1]);
  char line[128] = "";
  struct pollfd ready = {.fd = said[0], .events = POLLIN, .revents = 0};
  ASSERT_EQ(poll(&ready, 1, 30000), 1);
  ASSERT_GT(read(said[0], line, sizeof line - 1), 0);
  close(said[0]);
  int run = 0;
  unsigned euid = 0;
  ASSERT_EQ(sscanf(line, "armed %d euid %u", &run, &euid), 2) << line;
  EXPECT_EQ(euid, NOBODY) << "dropped to the caller";

  kill(front_end, SIGKILL);
  waitpid(front_end, nullptr, 0);
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 3000 && ended != run; tries++) {
    ended = waitpid(run, &status, WNOHANG);
    if (ended != run) usleep(10000);  // until the orphan is ours, and has ended
  }
  if (ended != run) kill(run, SIGKILL);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(ended, run) << "the copy outlived its front-end";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
