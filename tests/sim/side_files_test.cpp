// log= and vcd= beside the chip: opened only once the chip is ours, never the same file as
// another setting's, never anything but a regular file, their write failures reported.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/virtual_programmer.h"
#include "tests/support/hex_records.h"
#include "tests/sim/vcd_reader.h"
#include "tests/sim/metror_run.h"
#include "tests/support/tool_process.h"

namespace {

const std::string PROGRAMMED = word_record(0, {0x1234, 0x5678}) + HEX_EOF;

TEST(SimSideFiles, BadBoundsAreRefused) {
  const struct {
    const char *settings, *reason;
  } cases[] = {
      {"vcdmax=0", "bad value in 'vcdmax=0': expected megabytes from 1 to 1048576"},
      {"vcdmax=1048577", "bad value in 'vcdmax=1048577': expected megabytes from 1 to 1048576"},
      {"kill=0", "bad value in 'kill=0': expected a number from 1 up"},
      {"kill=1,kill=2", "'kill' given more than once"},
  };
  for (const auto &c : cases) EXPECT_EQ(vp::configure(c.settings), c.reason) << c.settings;
}

// A second run refused the chip leaves the first run's dump and log as they were.
TEST(SimSideFiles, RefusedRunTouchesNeitherDumpNorLog) {
  std::string dir = make_temp_dir();
  std::string chip = dir + "/dev.hex", vcd = dir + "/run.vcd", log = dir + "/sim.log";
  write_file_bytes(vcd, "the first run's dump\n");
  write_file_bytes(log, "the first run's log\n");
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  ASSERT_EQ(vp::acquire(), "");
  tool_result r = metror_with("chip=" + chip + ",vcd=" + vcd + ",log=" + log);
  vp::finish();
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("chip file " + chip + " is in use by another process\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(vcd), "the first run's dump\n");
  EXPECT_EQ(read_file(log), "the first run's log\n");
}

// Refused before anything is opened, by whatever name: the programmed chip stays whole.
TEST(SimSideFiles, OneFileForTwoSettingsIsRefused) {
  std::string dir = make_temp_dir();
  std::string chip = dir + "/dev.hex";
  write_file_bytes(chip, PROGRAMMED);
  ASSERT_EQ(symlink("dev.hex", (dir + "/link.hex").c_str()), 0);
  ASSERT_EQ(link(chip.c_str(), (dir + "/hard.hex").c_str()), 0);
  const struct {
    std::string settings, message;
  } cases[] = {
      {"chip=" + chip + ",vcd=" + chip, "vcd file " + chip + " is the same file as chip file " + chip},
      {"chip=" + chip + ",log=" + chip, "log file " + chip + " is the same file as chip file " + chip},
      {"chip=" + chip + ",vcd=" + dir + "/link.hex",
       "vcd file " + dir + "/link.hex is the same file as chip file " + chip},
      {"chip=" + chip + ",log=" + dir + "/hard.hex",
       "log file " + dir + "/hard.hex is the same file as chip file " + chip},
      {"log=" + dir + "/x,vcd=" + dir + "/./x", "vcd file " + dir + "/./x is the same file as log file " + dir + "/x"},
      {"chip=" + chip + ",vcd=" + chip + ".lock", "vcd file " + chip + ".lock is the lock file of chip file " + chip},
      {"chip=" + chip + ",log=" + chip + ".journal", "log file " + chip + ".journal is the journal of chip file " + chip},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    tool_result r = metror_with(c.settings);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "PIC17SIM: " + c.message + "\n");
    EXPECT_EQ(read_file(chip), PROGRAMMED);
  }
  EXPECT_FALSE(file_exists(dir + "/x"));
  EXPECT_FALSE(file_exists(chip + ".lock"));
}

// A FIFO nobody reads, or a device, is refused at once and neither waited on nor written; so
// is one put in the file's place after the settings were taken.
TEST(SimSideFiles, OnlyARegularFileIsWritten) {
  std::string dir = make_temp_dir();
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char *role_name : {"log", "vcd"}) {
    const std::string role = role_name;
    for (const std::string &path : {fifo, std::string("/dev/full")}) {
      SCOPED_TRACE(role + "=" + path);
      tool_result r = metror_with(role + "=" + path);
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.err, "PIC17SIM: " + role + " file " + path + " is not a regular file\n");
    }
    std::string late = dir + "/late." + role;
    ASSERT_EQ(vp::configure(role + "=" + late), "");
    ASSERT_EQ(mkfifo(late.c_str(), 0600), 0);
    EXPECT_EQ(vp::acquire(), role + " file " + late + " is not a regular file");
    vp::finish();
  }
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Runs a sim tool with its files limited to `limit` bytes (a full disk, for the files it
// writes), standard input from `input`; its output in files beside the test's.
tool_result run_with_file_limit(const std::string &dir, const std::string &tool, const std::vector<std::string> &args,
                                const std::string &settings, const std::string &input, rlim_t limit) {
  write_file_bytes(dir + "/stdin", input);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((dir + "/stdin").c_str(), O_RDONLY);
    int out = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    std::vector<std::string> env = tool_environment({"PIC17SIM=" + settings});
    std::vector<std::string> argv_s = {sim_tool(tool)};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv, envp;
    for (auto &a : argv_s) argv.push_back(a.data());
    for (auto &e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  tool_result r;
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = read_file(dir + "/stdout");
  r.err = read_file(dir + "/stderr");
  return r;
}

size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
  return n;
}

// A log that takes nothing more ends the tool with status 3: its verdict is lost. A dump that
// takes nothing more is said once, and the run goes on to its own end.
TEST(SimSideFiles, WriteFailures) {
  std::string dir = make_temp_dir();
  std::string log = dir + "/sim.log", vcd = dir + "/run.vcd";
  const rlim_t limit = 16384;
  write_file_bytes(log, std::string(limit, '.'));
  tool_result r = run_with_file_limit(dir, "metror", {"1", "0", "AUTO"}, "log=" + log, " ", limit);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.err, "PIC17SIM: cannot write log file " + log + ": File too large\n");
  EXPECT_NE(r.out.find("Each loop took "), std::string::npos) << r.out;

  r = run_with_file_limit(dir, "metror", {"1", "0", "AUTO"}, "vcd=" + vcd, " ", limit);
  EXPECT_EQ(r.status, 32) << r.out << r.err;
  EXPECT_EQ(r.err, "PIC17SIM: cannot write vcd file " + vcd + ": File too large\n");
  EXPECT_NE(r.out.find("Each loop took "), std::string::npos) << r.out;
}

// The dump stops at vcdmax= on a whole sample, says so once, and stays a dump a viewer reads.
TEST(SimSideFiles, DumpStopsGrowingAtItsBound) {
  std::string dir = make_temp_dir();
  std::string vcd = dir + "/run.vcd";
  tool_options options;
  options.env = {"PIC17SIM=vcd=" + vcd + ",vcdmax=1"};
  options.input = " ";
  tool_result r = run_tool(sim_tool("metror"), {"1", "0", "AUTO"}, options);
  EXPECT_EQ(r.status, 32);
  EXPECT_EQ(r.err, "PIC17SIM: vcd file " + vcd + " reached vcdmax=1 MB: recording stopped\n");
  std::string text = read_file(vcd);
  EXPECT_LE(text.size(), 1u << 20);
  EXPECT_GT(text.size(), (1u << 20) - 200);
  EXPECT_EQ(text.back(), '\n');
  vcd_dump dump = read_vcd(text);
  EXPECT_GT(dump.rising_edges("clock").size(), 1000u);
  EXPECT_EQ(count_of(r.err, "PIC17SIM"), 1u);
}

}  // namespace
