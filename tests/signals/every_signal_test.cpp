// Every signal whose default action ends the process, sent to build/sim/etchor in the middle
// of its programming pass: the tool ends by that very signal, as by SIGTERM, with the supply
// switched off first, the chip holding the words programmed up to then, and a last line on
// standard error saying where the run stopped. SIGXCPU and SIGXFSZ also as they come in
// ordinary use, from a shell's ulimit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/chip_file.h"
#include "sim/device_memory.h"
#include "tests/signals/no_core_files.h"
#include "tests/support/device_check_counts.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/stop_line.h"
#include "tests/support/tool_process.h"

namespace {

struct terminating_signal {
  int sig;
  std::string name;
};

void PrintTo(const terminating_signal &s, std::ostream *os) { *os << s.name; }

// Named as a shell's kill -l names them.
std::vector<terminating_signal> terminating_signals() {
  std::vector<terminating_signal> all = {
      {SIGHUP, "SIGHUP"},     {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},     {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"},   {SIGABRT, "SIGABRT"},     {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},
      {SIGUSR1, "SIGUSR1"},   {SIGSEGV, "SIGSEGV"},     {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},
      {SIGTERM, "SIGTERM"},   {SIGSTKFLT, "SIGSTKFLT"}, {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},
      {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},   {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},
      {SIGSYS, "SIGSYS"},
  };
  // The two the C library keeps for its threads and refuses handlers for.
  for (int sig = __SIGRTMIN; sig < SIGRTMIN; sig++) all.push_back({sig, "signal " + std::to_string(sig)});
  int middle = SIGRTMIN + (SIGRTMAX - SIGRTMIN) / 2;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
    std::string name = sig <= middle ? "SIGRTMIN" : "SIGRTMAX";
    int offset = sig <= middle ? sig - SIGRTMIN : SIGRTMAX - sig;
    if (offset != 0) name += (sig <= middle ? "+" : "-") + std::to_string(offset);
    all.push_back({sig, name});
  }
  return all;
}

class every_terminating_signal : public no_core_files, public testing::WithParamInterface<terminating_signal> {};

// The virtual programmer sends it at the programming pass's 5th increment-address command
// (after the check's read of the whole part and its 16 configuration locations), after word
// 4 was programmed and before the pass reports it: the pass is at word 4 of 16.
TEST_P(every_terminating_signal, ends_the_run_as_sigterm_does) {
  const terminating_signal &s = GetParam();
  std::string dir = make_temp_dir();
  std::string hex = dir + "/program.hex", chip = dir + "/chip.hex", log = dir + "/sim.log";
  write_file_bytes(hex, numbered_program(16));
  tool_options options;
  options.env = {"PIC17SIM=chip=" + chip + ",log=" + log + ",kill=" + std::to_string(check_increments() + 5) + ":" + std::to_string(s.sig)};
  tool_result r = run_tool(sim_tool("etchor"), {hex, "1", "0"}, options);

  EXPECT_EQ(r.signal, s.sig) << "status " << r.status << "\n" << r.err;
  EXPECT_EQ(take_last_line(r.err), stop_line("etchor", s.name, "programming", 4, 16));
  expect_clean_sim_log(read_file(log));
  vp::device_memory memory;
  ASSERT_EQ(vp::load_chip_file(chip, vp::default_device_type(), 0, memory), "");
  for (unsigned a = 0; a < 16; a++)
    EXPECT_EQ(memory.stored(static_cast<uint16_t>(a)), a <= 4 ? numbered_word(a) : vp::erased_word) << "word " << a;
}

INSTANTIATE_TEST_SUITE_P(etchor, every_terminating_signal, testing::ValuesIn(terminating_signals()),
                         [](const testing::TestParamInfo<terminating_signal> &p) {
                           std::string name = p.param.name;
                           for (char &c : name)
                             if (c == '+' || c == '-' || c == ' ') c = '_';
                           return name;
                         });

// The reading tools say where their pass was too; past the last program word the configuration
// word is read, after the words counted.
TEST(stop_line, names_the_pass_of_each_tool) {
  const struct {
    std::string tool;
    std::vector<std::string> args;
    const char *increment;
    std::string line;
  } cases[] = {
      {"siphor", {"out.hex", "1", "0"}, "5", stop_line("siphor", "SIGTERM", "reading", 4, 16384)},
      {"probor", {"id", "1", "0"}, "5", stop_line("probor", "SIGTERM", "reading", 4, 16384)},
      {"siphor", {"out.hex", "1", "0"}, "16385",
       "siphor: stopped by SIGTERM while reading, after word 16384 of 16384; the supply is off\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tool + " at increment " + c.increment);
    std::string dir = make_temp_dir();
    tool_options options;
    options.cwd = dir;
    options.env = {"PIC17SIM=log=" + dir + "/sim.log,kill=" + c.increment + ":" + std::to_string(SIGTERM)};
    tool_result r = run_tool(sim_tool(c.tool), c.args, options);
    EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status;
    EXPECT_EQ(r.err, c.line);
    expect_clean_sim_log(read_file(dir + "/sim.log"));
  }
}

// A pass that leaves erased words out says which word it was at, not how many it had done:
// words 0 to 3 and 0x100 to 0x103, stopped at the increment after word 0x100 (the check's
// whole part and 16 configuration locations, then words 0 to 3; the gap is one load address).
TEST(sparse_pass, stop_line_names_the_word_it_was_at) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/sparse.hex", word_record(0, {numbered_word(0), numbered_word(1), numbered_word(2),
                                                       numbered_word(3)}) +
                                            word_record(0x100, {numbered_word(0x100), numbered_word(0x101),
                                                                numbered_word(0x102), numbered_word(0x103)}) +
                                            HEX_EOF);
  tool_options options;
  options.env = {"PIC17SIM=log=" + dir + "/sim.log,kill=" + std::to_string(check_increments() + 5) + ":" + std::to_string(SIGTERM)};
  tool_result r = run_tool(sim_tool("etchor"), {dir + "/sparse.hex", "1", "0"}, options);
  EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status;
  EXPECT_EQ(take_last_line(r.err), stop_line("etchor", "SIGTERM", "programming", 0x100, 8, 5));
  expect_clean_sim_log(read_file(dir + "/sim.log"));
}

// Whether `pid` has ended (a zombie, or gone), or holds `sig` pending while it blocks it.
bool ended_or_holding(int pid, int sig) {
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  if (status.empty() || status.find("\nState:\tZ") != std::string::npos) return true;
  size_t at = status.find("\nShdPnd:\t");
  if (at == std::string::npos) return false;
  uint64_t pending = std::stoull(status.substr(at + 9, 16), nullptr, 16);
  return (pending >> (sig - 1) & 1) != 0;
}

// A second SIGTERM while the way out of the first writes the run's record (under gangor, its
// passed-on Ctrl-C and its parent watch's may come together), here held waiting for the
// record file's lock: the record still reaches the file, and the run ends by the signal.
TEST(second_signal, while_the_record_is_written_still_lets_it_reach_the_file) {
  scratch_dir dir;
  write_file_bytes(dir.path + "/small.hex", numbered_program(16));
  const std::string records = dir.path + "/runs.json";
  write_file_bytes(records, "");
  int held = open(records.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  // Not close-on-exec: the run writes the line here first, then to the record file.
  int copy = memfd_create("record-copy", 0);
  ASSERT_GE(copy, 0);
  tool_session run(sim_tool("etchor"),
                   {"--record=" + records, "--record-fd=" + std::to_string(copy), dir.path + "/small.hex", "1", "0"},
                   tool_environment({"PIC17SIM=log=" + dir.path + "/sim.log,kill=" +
                                     std::to_string(check_increments() + 5) + ":" + std::to_string(SIGTERM)}),
                   false);
  run.close_input();
  struct stat st {};
  for (int k = 0; k < 60000 && (fstat(copy, &st) != 0 || st.st_size == 0); k++) usleep(1000);
  ASSERT_GT(st.st_size, 0) << "the run never wrote its line";
  run.send_signal(SIGTERM);
  for (int k = 0; k < 60000 && !ended_or_holding(run.pid(), SIGTERM); k++) usleep(1000);
  lock.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  tool_result r = run.finish(60);
  close(held);
  close(copy);
  EXPECT_EQ(r.signal, SIGTERM) << r.err;
  std::vector<std::string> lines = lines_of(read_file(records));
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].find("\"status\":143,\"message\":\"ended by SIGTERM\""), std::string::npos) << lines[0];
}

class limit_from_a_shell : public no_core_files {};

// `tool` run by bash after `limit`, standard output appended to `output` when given; the
// shell's status is 128 + the signal that ended the tool.
tool_result run_limited(const std::string &limit, const std::vector<std::string> &args, const std::string &settings,
                        const std::string &output = "") {
  // Not the script's last command, which bash would run in its own place.
  std::string script = limit + "; \"$0\" \"$@\"" + (output.empty() ? "" : " >>\"$OUTPUT\"") + "; exit $?";
  std::vector<std::string> shell_args = {"-c", script, sim_tool("etchor")};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  tool_options options;
  options.env = {"PIC17SIM=" + settings, "OUTPUT=" + output};
  return run_tool("/bin/bash", shell_args, options);
}

// The waits spin, so a CPU time limit of a second falls in a pass of 8192 words at delay 2000,
// which takes half a minute (--force: without the check's read before it).
TEST_F(limit_from_a_shell, cpu_time_ends_the_run_by_sigxcpu_with_the_supply_off) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/full.hex", numbered_program(0x2000));
  tool_result r = run_limited("ulimit -S -t 1", {"--force", dir + "/full.hex", "1", "2000"}, "log=" + dir + "/sim.log");
  EXPECT_EQ(r.status, 128 + SIGXCPU) << r.err;
  size_t at = r.err.find("etchor: stopped by SIGXCPU");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_TRUE(is_stop_line_in_pass(r.err.substr(at, r.err.find('\n', at) + 1 - at), "etchor", "SIGXCPU",
                                   "programming", 0x2000))
      << r.err;
  expect_clean_sim_log(read_file(dir + "/sim.log"));
}

// A log a few bytes short of the 1 KiB limit: the line etchor writes with the supply on
// ("To abort printing...") crosses it.
TEST_F(limit_from_a_shell, file_size_ends_the_run_by_sigxfsz_with_the_supply_off) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/small.hex", numbered_program(16));
  const std::string before = STARTUP + "Reading input file...\nFile read, programming to address 0x000f\n";
  const std::string old_log(1024 - before.size() - 4, 'x');
  write_file_bytes(dir + "/run.log", old_log);
  tool_result r = run_limited("ulimit -S -f 1", {dir + "/small.hex", "1", "0"}, "log=" + dir + "/sim.log",
                              dir + "/run.log");
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  EXPECT_NE(r.err.find(stop_line("etchor", "SIGXFSZ", "programming", 0, 16)), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir + "/run.log"), old_log + before + "To a");
  expect_clean_sim_log(read_file(dir + "/sim.log"));
}

// A limit that falls in the middle of siphor's file: the run ends by the signal, the old file
// stays as it was and no temporary file is left beside it.
TEST_F(limit_from_a_shell, file_size_during_siphors_file_leaves_the_old_file_and_no_temporary) {
  std::string dir = make_temp_dir();
  const std::string old_file = ":00000001FF\r\n";
  write_file_bytes(dir + "/out.hex", old_file);
  tool_options options;
  options.env = {"PIC17SIM=log=" + dir + "/sim.log"};
  // ALL: every word of a blank device, some 90 KB, past a limit of 8 KiB.
  tool_result r = run_tool("/bin/bash", {"-c", "ulimit -S -f 8; \"$0\" \"$@\"; exit $?", sim_tool("siphor"),
                                         dir + "/out.hex", "1", "0", "ALL"},
                           options);
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.out << r.err;
  EXPECT_EQ(read_file(dir + "/out.hex"), old_file);
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.hex", "sim.log"}));
  expect_clean_sim_log(read_file(dir + "/sim.log"));
}

}  // namespace
