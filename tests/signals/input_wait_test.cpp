// Input that never ends or never comes: standard input that always has another key (yes |,
// < /dev/zero) cannot hold a tool in a drain of the keyboard, and a HEX file on a FIFO whose
// writer stalls (or never opens it) is a wait that the first SIGINT or SIGTERM ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

// bash scripts that become the tool ("$0" "$@") with an endless standard input. A line of
// the producer's is read first, so its output is certainly waiting when the tool starts.
std::string piped_from(const std::string &producer) {
  return "exec 3< <(" + producer + "); read -r -u 3; exec \"$0\" \"$@\" <&3 3<&-";
}
const std::string from_dev_zero = "exec \"$0\" \"$@\" < /dev/zero";

struct endless_case {
  const char *name;
  const char *tool;
  std::vector<std::string> args;  // "PROGRAM" and "PROTECTED" stand for HEX files
  std::string script;
  std::string output_end;
  int status;
};

void PrintTo(const endless_case &c, std::ostream *os) { *os << c.name; }

const endless_case endless_cases[] = {
    // A key is seen after word 0; the drain of the rest must end.
    {"etchor_aborts_on_yes", "etchor", {"PROGRAM", "1", "0"}, piped_from("yes"),
     "Program error at address 0x0000\nData value 0x1234, PIC17C766 data value 0x1234\nUser abort\n", 5},
    // The drain before the code-protect question reaches its limit: no key of that input
    // answers.
    {"etchor_code_protect_question_on_dev_zero", "etchor", {"PROTECTED", "1", "0"}, from_dev_zero,
     "type 'P' in upper case\nAnything else will abort\n", 4},
    {"metror_auto_on_yes_space", "metror", {"1", "0", "AUTO"}, piped_from("yes ' '"), " usec\n", 32},
    // The drain after the start, a key at once in the trigger loop, the drain after it.
    {"metror_trigger_loop_on_yes_space", "metror", {"1", "0"}, piped_from("yes ' '"),
     "Trigger on Vprog, hit any key to stop\n", 32},
};

class endless_input : public testing::TestWithParam<endless_case> {};

TEST_P(endless_input, ends_the_run_as_a_single_key_would) {
  const endless_case &c = GetParam();
  std::string dir = make_temp_dir();
  std::vector<std::string> args;
  for (const std::string &arg : c.args) {
    if (arg == "PROGRAM" || arg == "PROTECTED") {
      std::string file = word_record(0, {0x1234, 0x5A5A, 0x0F0F});
      if (arg == "PROTECTED") file += config_word_records(0x0000);
      write_file_bytes(dir + "/" + arg, file + HEX_EOF);
      args.push_back(dir + "/" + arg);
    } else {
      args.push_back(arg);
    }
  }
  // exec: the tool itself is the child that the time limit kills.
  std::vector<std::string> shell = {"-c", c.script, sim_tool(c.tool)};
  shell.insert(shell.end(), args.begin(), args.end());
  tool_options options;
  options.env = {"PIC17SIM=log=" + dir + "/sim.log"};
  options.timeout_seconds = 30;
  tool_result r = run_tool("/bin/bash", shell, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.status);
  ASSERT_GE(r.out.size(), c.output_end.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - c.output_end.size()), c.output_end) << r.out;
  std::string log = read_file(dir + "/sim.log");
  EXPECT_NE(log.find("PIC17SIM summary: supply off, "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(signals, endless_input, testing::ValuesIn(endless_cases),
                         [](const testing::TestParamInfo<endless_case> &p) { return p.param.name; });

struct fifo_case {
  const char *name;
  bool writer;  // the test opens the FIFO and writes one record, then stalls; else no writer
  int sig;
};

void PrintTo(const fifo_case &c, std::ostream *os) { *os << c.name; }

const fifo_case fifo_cases[] = {
    {"sigint_while_the_writer_stalls", true, SIGINT},
    {"sigterm_while_the_writer_stalls", true, SIGTERM},
    {"sigint_before_a_writer_opens_it", false, SIGINT},
};

class hex_file_on_a_fifo : public testing::TestWithParam<fifo_case> {};

// Whether the process sleeps, as /proc shows it: here, in its wait for the FIFO.
bool sleeping(int pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(") ");
  return end != std::string::npos && stat.compare(end + 2, 1, "S") == 0;
}

// Looks every 10 ms, so that the signal certainly comes while the tool waits.
bool wait_until_sleeping(int pid) {
  for (int looks = 0; looks < 2000; looks++) {
    if (sleeping(pid)) return true;
    usleep(10000);
  }
  return false;
}

TEST_P(hex_file_on_a_fifo, first_signal_ends_the_wait) {
  const fifo_case &c = GetParam();
  std::string dir = make_temp_dir();
  std::string fifo = dir + "/program.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tool_session session(sim_tool("etchor"), {fifo, "1", "0"}, {"PIC17SIM=log=" + dir + "/sim.log"}, false);
  int writer = -1;
  if (c.writer) {
    writer = open(fifo.c_str(), O_WRONLY);  // waits until the tool has opened it
    ASSERT_GE(writer, 0);
    std::string line = word_record(0, {0x1234});
    ASSERT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  ASSERT_TRUE(session.wait_for_output(c.writer ? "Reading input file...\n" : STARTUP)) << session.output();
  ASSERT_TRUE(wait_until_sleeping(session.pid()));
  session.send_signal(c.sig);
  tool_result r = session.finish(20);
  if (writer >= 0) close(writer);
  EXPECT_EQ(r.signal, c.sig) << "status " << r.status;
  EXPECT_EQ(r.out.find("File read"), std::string::npos) << r.out;
  std::string log = read_file(dir + "/sim.log");
  EXPECT_NE(log.find("PIC17SIM summary: supply off, "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(signals, hex_file_on_a_fifo, testing::ValuesIn(fifo_cases),
                         [](const testing::TestParamInfo<fifo_case> &p) { return p.param.name; });

}  // namespace
