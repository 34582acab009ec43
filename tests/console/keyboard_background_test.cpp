// Tools and the keyboard in the background of their terminal, started as `TOOL &` would be by
// a small job-control shell on a pseudo-terminal. A run that needs no key never stops and
// neither reads nor changes the terminal, whatever is typed there meanwhile; a prompt waits,
// stopped, until the job is brought to the foreground, and then works as it does there.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

const std::string job_shell = BACKGROUND_JOB;
const std::string probe = KEYBOARD_PROBE;
const char *const stopped_by_sigttou = "[job stopped by signal 22]";

std::string line_mode(int fd) {
  struct termios modes;
  if (tcgetattr(fd, &modes) != 0) return "unreadable";
  return std::string("icanon=") + ((modes.c_lflag & ICANON) ? "1" : "0") +
         " echo=" + ((modes.c_lflag & ECHO) ? "1" : "0");
}

struct files {
  std::string dir = make_temp_dir();
  std::string chip = dir + "/chip.hex";
  std::vector<std::string> env() const { return {"PIC17SIM=chip=" + chip}; }
  // Three words; with 0x0000, a configuration that implies code protection.
  std::string program(int config = -1) const {
    std::string text = word_record(0, {0x1234, 0x5A5A, 0x0F0F});
    if (config >= 0) text += config_word_records(static_cast<unsigned>(config));
    write_file_bytes(dir + "/program.hex", text + HEX_EOF);
    return dir + "/program.hex";
  }
  // PROGRAM and PROTECTED stand for such a file, OUT for a file to write.
  std::vector<std::string> expand(const std::vector<std::string> &words) const {
    std::vector<std::string> out;
    for (const std::string &word : words) {
      if (word == "PROGRAM") out.push_back(program());
      else if (word == "PROTECTED") out.push_back(program(0x0000));
      else if (word == "OUT") out.push_back(dir + "/read.hex");
      else out.push_back(word);
    }
    return out;
  }
};

// The job shell with a command on a new pseudo-terminal, and a copy of the terminal to look
// at its modes after the end.
struct job_on_a_terminal {
  files f;
  tool_session session;
  int terminal;
  std::string modes_before;

  explicit job_on_a_terminal(const std::vector<std::string> &command)
      : session(job_shell, f.expand(command), f.env(), true),
        terminal(dup(session.pty_fd())),
        modes_before(line_mode(terminal)) {}
  ~job_on_a_terminal() { close(terminal); }
  job_on_a_terminal(const job_on_a_terminal &) = delete;
  job_on_a_terminal &operator=(const job_on_a_terminal &) = delete;
};

struct quiet_case {
  const char *name;
  std::vector<std::string> command;   // program and arguments, as files::expand takes them
  std::vector<std::string> expected;  // each somewhere in the terminal's output
  int status;
};

void PrintTo(const quiet_case &c, std::ostream *os) { *os << c.name; }

class in_the_background : public testing::TestWithParam<quiet_case> {};

// "k" and a line end typed ahead: a tool that read the terminal would take the k (etchor:
// as an abort) or be stopped for it.
TEST_P(in_the_background, runs_to_the_end_and_leaves_the_terminal_alone) {
  const quiet_case &c = GetParam();
  job_on_a_terminal job(c.command);
  job.session.send("start\nk\n");
  tool_result r = job.session.finish(60);
  std::string out = without_carriage_returns(r.out);
  EXPECT_EQ(out.find("[job stopped"), std::string::npos) << out;
  for (const std::string &text : c.expected) EXPECT_NE(out.find(text), std::string::npos) << text << " in\n" << out;
  EXPECT_NE(out.find("[job exit " + std::to_string(c.status) + "]\n[left: k]\n"), std::string::npos) << out;
  EXPECT_EQ(line_mode(job.terminal), job.modes_before);
}

INSTANTIATE_TEST_SUITE_P(
    keyboard, in_the_background,
    testing::Values(
        quiet_case{"siphor_reads_the_device", {sim_tool("siphor"), "OUT", "1", "0"}, {"File written correctly.\n"}, 0},
        quiet_case{"etchor_programs_without_a_question",
                   {sim_tool("etchor"), "PROGRAM", "1", "0"},
                   {"Verifying user data area...\nDevice programmed correctly\n"},
                   0},
        quiet_case{"keyboard_sees_no_key_and_keeps_the_modes",
                   {probe, "begin", "hit", "drain", "modes"},
                   {"begun icanon=1 echo=1", "hit=0\ndrained=0\nnow icanon=1 echo=1"},
                   0}),
    [](const testing::TestParamInfo<quiet_case> &p) { return std::string(p.param.name); });

// A prompt in the background: shown, then the job stops for the terminal; brought to the
// foreground it takes its answers as keys, and gives the modes back at the end.
struct prompt_case {
  const char *name;
  std::vector<std::string> command;
  std::vector<std::pair<std::string, std::string>> answers;  // after this output, type that
  std::string last_output;
  int status;
};

void PrintTo(const prompt_case &c, std::ostream *os) { *os << c.name; }

class prompt_in_the_background : public testing::TestWithParam<prompt_case> {};

TEST_P(prompt_in_the_background, waits_for_the_foreground_then_takes_keys) {
  const prompt_case &c = GetParam();
  std::vector<std::string> command = {"--fg-on-stop"};
  command.insert(command.end(), c.command.begin(), c.command.end());
  job_on_a_terminal job(command);
  job.session.send("start\n");
  ASSERT_TRUE(job.session.wait_for_output("[job in foreground]")) << job.session.output();
  for (const auto &answer : c.answers) {
    ASSERT_TRUE(job.session.wait_for_output(answer.first)) << job.session.output();
    job.session.send(answer.second);
  }
  tool_result r = job.session.finish(60);
  std::string out = without_carriage_returns(r.out);
  size_t prompt = out.find(c.answers.front().first), stop = out.find(stopped_by_sigttou);
  ASSERT_NE(stop, std::string::npos) << out;
  EXPECT_LT(prompt, stop) << "the question comes before the wait:\n" << out;
  EXPECT_EQ(out.find("[job stopped", stop + 1), std::string::npos) << "stopped once only:\n" << out;
  EXPECT_NE(out.find(c.last_output), std::string::npos) << out;
  EXPECT_NE(out.find("[job exit " + std::to_string(c.status) + "]"), std::string::npos) << out;
  EXPECT_EQ(line_mode(job.terminal), job.modes_before);
}

INSTANTIATE_TEST_SUITE_P(
    keyboard, prompt_in_the_background,
    testing::Values(
        prompt_case{"metror_start", {sim_tool("metror"), "1", "0", "AUTO"}, {{"Hit space to start", " "}},
                    "Each loop took ", 32},
        prompt_case{"etchor_code_protect_dialogue",
                    {sim_tool("etchor"), "PROTECTED", "1", "0", "CONFIG"},
                    {{"Anything else will abort", "P"}, {"Anything else to abort", "r"}},
                    "Device programmed correctly\n",
                    0},
        prompt_case{"keyboard_getch", {probe, "get"}, {{"ready", "x"}}, "key=120\n", 0}),
    [](const testing::TestParamInfo<prompt_case> &p) { return std::string(p.param.name); });

}  // namespace
