// etchor --progress-fd: what a front-end hears on its pipe, in order and whole; what it may
// not hand over, refused before the supply goes on; and a pipe nobody reads, which must not
// hold up the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

// The descriptor the channel is handed on: not close-on-exec, so run_tool's child has it.
const int CHANNEL_FD = 9;

struct channel_run {
  tool_result result;
  std::vector<std::string> heard;
};

// etchor with --progress-fd on a pipe the test reads once the run has ended.
channel_run run_with_channel(const std::vector<std::string> &args, const std::vector<std::string> &env) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(dup2(ends[1], CHANNEL_FD), CHANNEL_FD);
  close(ends[1]);
  std::vector<std::string> words = {"--progress-fd=" + std::to_string(CHANNEL_FD)};
  words.insert(words.end(), args.begin(), args.end());
  tool_options options;
  options.env = env;
  channel_run run;
  run.result = run_tool(sim_tool("etchor"), words, options);
  close(CHANNEL_FD);
  std::string text;
  char block[4096];
  for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
  close(ends[0]);
  run.heard = lines_of(text);
  return run;
}

TEST(ProgressChannel, SaysEveryStepAndThePassesWordsInOrder) {
  scratch_dir dir;
  // 200 words from 0x100, clear of the serial number's two at 0x0040.
  std::string program;
  for (unsigned first = 0x100; first < 0x100 + 200; first += 8)
    program += word_record(first, {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7});
  write_file_bytes(dir.path + "/in.hex", program + config_word_records(0xFFFF) + HEX_EOF);
  write_file_bytes(dir.path + "/parts.num", SERIAL_NUMBERS);
  channel_run run = run_with_channel({"--serial=" + dir.path + "/parts.num", dir.path + "/in.hex", "1", "0", "CONFIG"},
                                     {"PIC17SIM=strict,chip=" + dir.path + "/chip.hex"});
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> &heard = run.heard;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), "step identifying");
  auto at = [&](const std::string &line) {
    for (size_t k = 0; k < heard.size(); k++)
      if (heard[k] == line) return static_cast<long>(k);
    ADD_FAILURE() << "no \"" << line << "\"";
    return -1L;
  };
  long device = at("device PIC17C766 revision 0x000"), serial = at("serial 1000");
  long configuration = at("step programming the configuration locations");
  EXPECT_EQ(configuration, static_cast<long>(heard.size()) - 1);
  // Each pass from its first word to its last, every 64 words between, one pass after another.
  std::vector<std::string> passes;
  std::map<std::string, std::vector<long>> done;
  std::map<std::string, long> totals;
  long first_words = -1;
  for (size_t k = 0; k < heard.size(); k++) {
    long d = 0, total = 0;
    char pass[32];
    if (sscanf(heard[k].c_str(), "words %ld %ld %31s", &d, &total, pass) != 3) continue;
    if (first_words < 0) first_words = static_cast<long>(k);
    if (passes.empty() || passes.back() != pass) passes.push_back(pass);
    done[pass].push_back(d);
    totals[pass] = total;
  }
  EXPECT_EQ(passes, (std::vector<std::string>{"checking", "programming", "verifying"}));
  for (auto &[pass, counts] : done) {
    SCOPED_TRACE(pass);
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.front(), 0);
    EXPECT_EQ(counts.back(), totals[pass]);
    for (size_t k = 1; k + 1 < counts.size(); k++) EXPECT_EQ(counts[k], static_cast<long>(64 * k));
  }
  // The program's words and the serial number's.
  EXPECT_EQ(done["programming"], (std::vector<long>{0, 64, 128, 192, 202}));
  EXPECT_EQ(done["verifying"], done["programming"]);
  EXPECT_LT(device, first_words) << "named before it is checked";
  EXPECT_LT(serial, at("words 0 202 programming")) << "its number before its first pulse";
}

// Only a pipe's write end, above the standard descriptors; refused like --parent-fd, before
// the device is reached.
TEST(ProgressChannel, RefusesWhatIsNoPipeToWriteTo) {
  scratch_dir dir;
  write_file_bytes(dir.path + "/in.hex", numbered_program(8));
  const struct {
    const char *name;
    std::string shell;  // the descriptor as the shell hands it over
    std::string fd;
  } cases[] = {
      {"not a number", "", "x"},
      {"standard error", "", "2"},
      {"not open", "", "9"},
      {"a file", "9>" + dir.path + "/f", "9"},
      {"a pipe's read end", "9<&0", "9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    tool_options options;
    options.env = {"PIC17SIM=chip=" + dir.path + "/chip.hex"};
    options.input = "";
    tool_result r = run_tool("/bin/sh",
                             {"-c", "exec \"$0\" --progress-fd=" + c.fd + " \"$1\" 1 0 " + c.shell, sim_tool("etchor"),
                              dir.path + "/in.hex"},
                             options);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Error - --progress-fd=N: N must be the write end of a pipe (--progress-fd=" + c.fd + ": "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(file_exists(dir.path + "/chip.hex")) << "the supply never went on";
  }
}

// Full before the run starts, the pipe takes none of its lines: the run goes on to its end,
// and nothing of a line lands in it.
TEST(ProgressChannel, AFullPipeLosesLinesNotTime) {
  scratch_dir dir;
  write_file_bytes(dir.path + "/in.hex", numbered_program(1024));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  size_t filled = 0;
  for (;;) {
    ssize_t n = write(ends[1], "x", 1);
    if (n < 0) break;
    filled++;
  }
  ASSERT_EQ(errno, EAGAIN);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0) << "a blocking pipe, as a front-end may hand over";
  ASSERT_EQ(dup2(ends[1], CHANNEL_FD), CHANNEL_FD);
  close(ends[1]);
  tool_options options;
  options.env = {"PIC17SIM=strict,chip=" + dir.path + "/chip.hex"};
  options.timeout_seconds = 60;
  tool_result r = run_tool(sim_tool("etchor"), {"--progress-fd=9", dir.path + "/in.hex", "1", "0"}, options);
  close(CHANNEL_FD);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Device programmed correctly\n"), std::string::npos) << r.out;
  std::string left;
  char block[65536];
  for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) left.append(block, static_cast<size_t>(got));
  close(ends[0]);
  EXPECT_EQ(left, std::string(filled, 'x'));
}

}  // namespace
