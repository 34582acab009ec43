// Real set-ID copies, run as an unprivileged user: what a tool keeps of the caller's groups
// after it gives up root, and the virtual programmer refusing to run set-ID at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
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
// output and error together. A set-ID process cannot be traced, so the leak checker is off.
tool_result run_as_nobody(const std::string &path, const std::vector<gid_t> &groups,
                          const std::vector<std::string> &args = {}, const std::vector<std::string> &env = {}) {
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

}  // namespace
