// Standard output on a pipe that nobody reads any more (tool | head -1): the device work goes
// on to its end, the exit status is its result, and one line on standard error says why the
// output stopped. Here the pipe has no reader from the start, so every write fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

// Standard output a pipe without a reader (standard error too, if asked), through a shell
// that becomes the tool; what the tool writes to standard error is collected.
tool_result run_with_output_closed(const std::vector<std::string> &command, const std::vector<std::string> &env,
                                   const std::string &input, bool stderr_closed_too) {
  int out[2];
  if (pipe(out) != 0) return {};
  close(out[0]);
  std::string script = "exec \"$0\" \"$@\" >/dev/fd/" + std::to_string(out[1]) + (stderr_closed_too ? " 2>&1" : "");
  std::vector<std::string> args = {"-c", script};
  args.insert(args.end(), command.begin(), command.end());
  tool_options options;
  options.env = env;
  options.input = input;
  tool_result r = run_tool("/bin/sh", args, options);
  close(out[1]);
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
  // siphor reads a blank device, and says so after its report; etchor names the device.
  std::string note = std::string(c.tool) == "siphor"
                         ? "the device is blank: every program word and the configuration word are erased\n"
                     : std::string(c.tool) == "etchor" ? NEW_DEVICE_ID_REPORT
                                                       : "";
  EXPECT_EQ(without_checksum_lines(r.err),
            c.stderr_closed_too ? "" : note + c.tool + ": standard output: Broken pipe\n");
  std::string summary = read_file(log);
  EXPECT_NE(summary.find("PIC17SIM summary: supply off, "), std::string::npos) << summary;
  if (std::string(c.tool) == "etchor") {
    std::map<unsigned, unsigned> held = hex_words(read_file(chip));
    EXPECT_EQ(held[0xFE00], 0xBFE2u) << "the configuration must be programmed too";
    EXPECT_EQ(held[words - 1], 0xA007u | (words - 8));
  }
  if (std::string(c.tool) == "siphor") {
    std::string file = read_file(hex);
    EXPECT_EQ(file.substr(file.size() - 13), ":00000001FF\r\n") << "the whole file is written";
  }
}

INSTANTIATE_TEST_SUITE_P(signals, output_closed, testing::ValuesIn(closed_cases),
                         [](const testing::TestParamInfo<closed_case> &p) { return p.param.name; });

}  // namespace
