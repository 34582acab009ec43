// Standard output on a pipe that nobody reads any more (tool | head -1): the device work goes
// on to its end, the exit status is its result, and one line on standard error says why the
// output stopped. Here the pipe has no reader from the start, so every write fails.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/etchor/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

// The pointers lead into the caller's strings, so that vector must stay alive and unchanged until
// execve has used them. The closing null pointer is the end mark execve needs.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (auto &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Standard input from `input`, standard output a pipe without a reader; standard error is
// collected, or is such a pipe too.
tool_result run_with_output_closed(const std::vector<std::string> &command, const std::vector<std::string> &env,
                                   const std::string &input, bool stderr_closed_too) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  // Closed before the fork, so neither process ever holds a read end and the tool's first write to
  // the pipe already fails.
  close(out[0]);
  std::vector<std::string> argv_s = command, env_s = tool_environment(env);
  auto argv = c_strings(argv_s);
  auto envp = c_strings(env_s);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(stderr_closed_too ? out[1] : err[1], 2);
    // The child's own copy of in[1] must go too, or its standard input would never reach end of
    // file. out[0] is absent because it was closed before the fork.
    for (int fd : {in[0], in[1], out[1], err[0], err[1]}) close(fd);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; _exit keeps the forked copy of the test program from
    // flushing its buffers or running its exit handlers.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // While the parent held this write end, the read below could not return 0 when the tool ends.
  close(err[1]);
  // The cases send one byte at most, which fits the pipe's buffer, so this cannot block on a tool
  // that has yet to read.
  ssize_t ignored = write(in[1], input.data(), input.size());
  (void)ignored;
  close(in[1]);
  tool_result r;
  char buffer[4096];
  struct pollfd errors = {err[0], POLLIN, 0};
  // The 60 seconds run anew for each wait, not for the whole run. With standard error closed too,
  // no writer of err is left once the child has closed its copies, so the read returns 0 and the
  // loop ends early.
  while (poll(&errors, 1, 60000) > 0) {
    ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.err.append(buffer, static_cast<size_t>(n));
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

struct closed_case {
  const char *name;
  const char *tool;
  std::vector<std::string> args;  // FILE stands for the HEX file in the run's directory
  std::string input;
  bool stderr_closed_too;
  int status;
};

// GoogleTest calls this to show the parameter by name instead of dumping its bytes.
void PrintTo(const closed_case &c, std::ostream *os) { *os << c.name; }

const closed_case closed_cases[] = {
    {"etchor_programs_user_words_and_configuration", "etchor", {"FILE", "1", "0", "CONFIG"}, "", false, 0},
    {"etchor_with_standard_error_closed_too", "etchor", {"FILE", "1", "0", "CONFIG"}, "", true, 0},
    {"siphor_reads_and_writes_the_file", "siphor", {"FILE", "1", "0", "ALL"}, "", false, 0},
    {"metror_times_its_cycles", "metror", {"1", "0", "AUTO"}, " ", false, 32},
};

class output_closed : public testing::TestWithParam<closed_case> {};

TEST_P(output_closed, device_work_finishes_with_its_own_status) {
  const closed_case &c = GetParam();
  std::string dir = make_temp_dir();
  std::string hex = dir + "/file.hex", chip = dir + "/chip.hex", log = dir + "/sim.log";
  const unsigned words = 64;
  std::string program;
  // Each address is a multiple of 8, so the OR acts as an addition: the last record, at 56, holds
  // 0xA038 to 0xA03F.
  for (unsigned a = 0; a < words; a += 8)
    program += word_record(a, {0xA000 | a, 0xA001 | a, 0xA002 | a, 0xA003 | a, 0xA004 | a, 0xA005 | a,
                               0xA006 | a, 0xA007 | a});
  write_file_bytes(hex, program + config_word_records(0xBFE2) + HEX_EOF);

  std::vector<std::string> command = {sim_tool(c.tool)};
  for (const std::string &arg : c.args) command.push_back(arg == "FILE" ? hex : arg);
  tool_result r = run_with_output_closed(command, {"PIC17SIM=chip=" + chip + ",log=" + log}, c.input,
                                         c.stderr_closed_too);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.status);
  // Compared whole, so a second message about a later failed write would fail the case.
  EXPECT_EQ(r.err, c.stderr_closed_too ? "" : std::string(c.tool) + ": standard output: Broken pipe\n");
  std::string summary = read_file(log);
  EXPECT_NE(summary.find("PIC17SIM summary: supply off, "), std::string::npos) << summary;
  if (std::string(c.tool) == "etchor") {
    std::map<unsigned, unsigned> held = hex_words(read_file(chip));
    EXPECT_EQ(held[0xFE00], 0xBFE2u) << "the configuration must be programmed too";
    // The last word, at 63: 0xA007 | 56 is 0xA03F.
    EXPECT_EQ(held[words - 1], 0xA007u | (words - 8));
  }
  if (std::string(c.tool) == "siphor") {
    std::string file = read_file(hex);
    // The end record is 11 characters and its CR LF two more, hence 13.
    EXPECT_EQ(file.substr(file.size() - 13), ":00000001FF\r\n") << "the whole file is written";
  }
}

INSTANTIATE_TEST_SUITE_P(signals, output_closed, testing::ValuesIn(closed_cases),
                         [](const testing::TestParamInfo<closed_case> &info) { return info.param.name; });

}  // namespace
