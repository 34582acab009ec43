// build/sim/etchor and build/sim/siphor on a pseudo-terminal show the indicator on standard
// error during each pass and erase it before the next line and on every way out, also when
// the terminal was stopped meanwhile; it fits narrow terminals and uses no escape sequences
// on a dumb one; on pipes standard error stays empty and standard output is what it always
// was.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/console/screen.h"
#include "tests/support/device_check_counts.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/stop_line.h"
#include "tests/support/terminal_progress.h"
#include "tests/support/tool_process.h"

namespace {

const std::string ETCHOR_READ = STARTUP + "Reading input file...\n";
const std::string ETCHOR_PROGRAMMING =
    "File read, programming to address 0x00ff\nTo abort printing, hit any key.\nProgramming user data area...\n";
const std::string ETCHOR_START = ETCHOR_READ + ETCHOR_PROGRAMMING;
// On a terminal etchor's identification report, on standard error, comes in between.
const std::string ETCHOR_START_ON_TERMINAL = ETCHOR_READ + NEW_DEVICE_ID_REPORT + ETCHOR_PROGRAMMING;
const std::string SIPHOR_START = STARTUP + "Reading device...\n";

struct run_case {
  const char *name;
  const char *tool;
  std::string settings;  // more PIC17SIM settings
  std::string out;       // standard output, without the indicator
  int status;
  std::vector<std::string> drawn;  // each starts a draw of the run
  std::string err = "";            // standard error besides the indicator, after the output
  // etchor's identification report: standard error, after the file's read on a terminal.
  std::string id_err = "";
};

void PrintTo(const run_case &c, std::ostream *os) { *os << c.name; }

const run_case run_cases[] = {
    {"programs_and_verifies", "etchor", "",
     ETCHOR_START + "Verifying user data area...\nDevice programmed correctly\n", 0,
     {"checking: 1 of 16384 words, 0%, ", "programming: 1 of 256 words, 0%, ", "verifying: 1 of 256 words, 0%, "}, "",
     NEW_DEVICE_ID_REPORT},
    {"verify_fails", "etchor", "weak=1",
     ETCHOR_START + "Verifying user data area...\nProgram error at address 0x0001\n"
                    "Data value 0xa001, PIC17C766 data value 0xffff\nProgram data verification failed\n",
     3, {"verifying: 1 of 256 words, 0%, "}, "", NEW_DEVICE_ID_REPORT},
    // The key comes with the second word's increment, after the first word's draw: the
    // check's read before took an increment for each word of the part and 16 for the
    // configuration.
    {"key_aborts", "etchor", "key=" + std::to_string(check_increments() + 2),
     ETCHOR_START + "Program error at address 0x0001\nData value 0xa001, PIC17C766 data value 0xa001\n"
                    "User abort\n",
     5, {"programming: 1 of 256 words, 0%, "}, "", NEW_DEVICE_ID_REPORT},
    {"reads", "siphor", "",
     SIPHOR_START + "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n"
                    "Device Read correctly, writing file...\nFile written correctly.\n",
     0, {"reading: 1 of 16384 words, 0%, "},
     "the device is blank: every program word and the configuration word are erased\n"},
    // Transfers: the reset, then a read and an increment per word; the 5th is word 1's increment.
    {"read_fails", "siphor", "fail=5",
     SIPHOR_START + "Device ID = 0x0000\nDevice is of unknown type Revision code 0x000\n"
                    "Device read error at address 0x0001\nCommand or data transmission error\n",
     6, {"reading: 1 of 16384 words, 0%, "}},
};

// The count, total and percentage of a draw "PASS: DONE of TOTAL words, P%, M:SS elapsed"
// with perhaps ", about T left" after it; false when it is not of that form.
bool parse_draw(const std::string &draw, std::string &pass, long &done, long &total, long &percent) {
  char name[16], rest[64];
  int minutes = 0, seconds = 0, used = 0;
  if (sscanf(draw.c_str(), "%15[a-z]: %ld of %ld words, %ld%%, %d:%2d elapsed%n", name, &done, &total, &percent,
             &minutes, &seconds, &used) != 6)
    return false;
  pass = name;
  std::string tail = draw.substr(static_cast<size_t>(used));
  return tail.empty() || (sscanf(tail.c_str(), ", about %63[0-9:] left%n", rest, &used) == 1 &&
                          static_cast<size_t>(used) == tail.size());
}

// Every draw is a whole line of that form, and within a pass the count only grows.
void expect_well_formed(const std::vector<std::string> &draws) {
  std::map<std::string, long> last_done;
  for (const auto &draw : draws) {
    std::string pass;
    long done = 0, total = 0, percent = 0;
    if (!parse_draw(draw, pass, done, total, percent)) {
      ADD_FAILURE() << "draw \"" << draw << "\"";
      continue;
    }
    EXPECT_TRUE(pass == "checking" || pass == "programming" || pass == "verifying" || pass == "reading") << draw;
    EXPECT_EQ(percent, done * 100 / total) << draw;
    EXPECT_LE(done, total) << draw;
    EXPECT_GT(done, last_done[pass]) << draw;
    last_done[pass] = done;
  }
}

class progress_run : public testing::TestWithParam<std::tuple<run_case, bool>> {};

TEST_P(progress_run, shows_only_on_a_terminal_and_leaves_standard_output_alone) {
  const run_case &c = std::get<0>(GetParam());
  bool on_pty = std::get<1>(GetParam());
  std::string dir = make_temp_dir();
  std::vector<std::string> args;
  if (std::string(c.tool) == "etchor") {
    write_file_bytes(dir + "/in.hex", numbered_program(256));
    args = {dir + "/in.hex", "1", "0"};
  } else {
    args = {dir + "/out.hex", "1", "0"};
  }
  std::string settings = "PIC17SIM=log=" + dir + "/sim.log";
  if (!c.settings.empty()) settings += "," + c.settings;

  tool_session session(sim_tool(c.tool), args, {settings}, on_pty);
  session.close_input();
  tool_result r = session.finish();
  EXPECT_EQ(r.status, c.status) << r.out;
  if (!on_pty) {
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(without_checksum_lines(r.err), c.id_err + c.err);
    return;
  }
  terminal_progress p = split_progress(r.out);
  std::string terminal = c.out;
  if (!c.id_err.empty()) terminal.insert(ETCHOR_READ.size(), c.id_err);
  EXPECT_EQ(without_checksum_lines(without_carriage_returns(p.rest)), terminal + c.err);
  EXPECT_TRUE(p.always_erased) << r.out;
  expect_well_formed(p.draws);
  for (const auto &start : c.drawn) {
    bool seen = false;
    for (const auto &draw : p.draws) seen |= draw.rfind(start, 0) == 0;
    EXPECT_TRUE(seen) << "no draw starts \"" << start << "\" in " << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(progress, progress_run,
                         testing::Combine(testing::ValuesIn(run_cases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<run_case, bool>> &p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) ? "_on_a_terminal" : "_on_pipes");
                         });

// Stopped by a signal in the middle of a pass: the run guard's way out erases the indicator.
// 8192 words at delay 2000 take seconds; the signal goes as soon as the first draw is out.
TEST(progress, erased_when_a_signal_ends_the_run) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/in.hex", numbered_program(0x2000));
  tool_session session(sim_tool("etchor"), {dir + "/in.hex", "1", "2000"}, {"PIC17SIM=log=" + dir + "/sim.log"},
                       true);
  ASSERT_TRUE(session.wait_for_output("programming: 1 of 8192 words, 0%, ")) << session.output();
  session.send_signal(SIGTERM);
  tool_result r = session.finish();
  EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status;
  terminal_progress p = split_progress(r.out);
  EXPECT_TRUE(p.always_erased) << r.out;
  std::string rest = without_checksum_lines(without_carriage_returns(p.rest));
  std::string stopped = take_last_line(rest);
  EXPECT_EQ(rest, STARTUP + "Reading input file...\n" + NEW_DEVICE_ID_REPORT + "File read, programming to address 0x1fff\n"
                            "To abort printing, hit any key.\nProgramming user data area...\n");
  EXPECT_TRUE(is_stop_line_in_pass(stopped, "etchor", "SIGTERM", "programming", 0x2000)) << stopped;
}

// On a terminal of a known width: never into the last column, the percentage always there,
// a bar where there is room for one. Under TERM=dumb, no escape sequence at all, and the
// screen shows what standard output holds.
struct terminal_case {
  const char *name;
  int columns;  // 0: not known to the tool
  std::string term;
  bool bar;
};

void PrintTo(const terminal_case &c, std::ostream *os) { *os << c.name; }

const terminal_case terminal_cases[] = {
    {"thirty_columns", 30, "", false},
    {"wide_enough_for_a_bar", 100, "", true},
    {"dumb_terminal", 0, "TERM=dumb", false},
    {"dumb_and_narrow", 30, "TERM=dumb", false},
};

class progress_on_terminal : public testing::TestWithParam<terminal_case> {};

TEST_P(progress_on_terminal, fits_and_leaves_only_the_lines) {
  const terminal_case &c = GetParam();
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/in.hex", numbered_program(256));
  std::vector<std::string> env = {"PIC17SIM=log=" + dir + "/sim.log"};
  if (!c.term.empty()) env.push_back(c.term);
  tool_session session(RUN_ON_COLUMNS, {std::to_string(c.columns), sim_tool("etchor"), dir + "/in.hex", "1", "0"},
                       env, true);
  tool_result r = session.finish();
  EXPECT_EQ(r.status, 0) << r.out;
  screen shown = render(r.out);
  EXPECT_FALSE(shown.other_escapes) << r.out;
  EXPECT_EQ(without_checksum_lines(screen_text(shown)),
            ETCHOR_START_ON_TERMINAL + "Verifying user data area...\nDevice programmed correctly\n")
      << r.out;
  // Each draw and erase goes from one carriage return to the next, on one line.
  for (size_t at = r.out.find('\r'); c.columns > 0 && at != std::string::npos; at = r.out.find('\r', at + 1)) {
    size_t end = r.out.find_first_of("\r\n", at + 1);
    // A line of output ends CR LF: it is no draw.
    if (end == std::string::npos || r.out[end] != '\r' || r.out.compare(end, 2, "\r\n") == 0) continue;
    std::string drawn = r.out.substr(at + 1, end - at - 1);
    if (drawn.rfind("\033[K", 0) == 0 || drawn.size() < 5) continue;
    EXPECT_LT(drawn.size(), static_cast<size_t>(c.columns) + (c.term.empty() ? 3 : 0)) << drawn;
  }
  if (c.term == "TERM=dumb") {
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("programming"), std::string::npos) << r.out;
    return;
  }
  terminal_progress p = split_progress(r.out);
  ASSERT_FALSE(p.draws.empty()) << r.out;
  for (const auto &draw : p.draws) {
    EXPECT_NE(draw.find('%'), std::string::npos) << draw;
    EXPECT_EQ(draw.rfind("checking |", 0) == 0 || draw.rfind("programming |", 0) == 0 ||
                  draw.rfind("verifying |", 0) == 0,
              c.bar)
        << draw;
  }
}

INSTANTIATE_TEST_SUITE_P(progress, progress_on_terminal, testing::ValuesIn(terminal_cases),
                         [](const testing::TestParamInfo<terminal_case> &p) { return p.param.name; });

// A draw standing when the terminal's output is stopped (Ctrl-S) stays until the pass ends;
// the pass does not wait for the terminal to take its erase, which goes out, before the next
// line, once the terminal takes output again. Each pass takes seconds at its delay; the
// Ctrl-S goes within milliseconds of the first draw.
struct stopped_case {
  const char *name;
  const char *tool;
  const char *delay;
  std::string first_draw;
  std::string out;
};

void PrintTo(const stopped_case &c, std::ostream *os) { *os << c.name; }

const stopped_case stopped_cases[] = {
    {"etchor", "etchor", "3000", "programming: 1 of 1024 words, 0%, ",
     STARTUP + "Reading input file...\n" + NEW_DEVICE_ID_REPORT + "File read, programming to address 0x03ff\n"
               "To abort printing, hit any key.\nProgramming user data area...\n"
               "Verifying user data area...\nDevice programmed correctly\n"},
    // On the terminal standard error comes in between: the chip is blank.
    {"siphor", "siphor", "1000", "reading: 1 of 16384 words, 0%, ",
     SIPHOR_START + "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n"
                    "Device Read correctly, writing file...\nFile written correctly.\n"
                    "the device is blank: every program word and the configuration word are erased\n"},
};

class stopped_terminal_progress : public testing::TestWithParam<stopped_case> {};

TEST_P(stopped_terminal_progress, line_is_erased_when_the_terminal_takes_output_again) {
  const stopped_case &c = GetParam();
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/in.hex", numbered_program(0x400));
  std::string file = std::string(c.tool) == "etchor" ? dir + "/in.hex" : dir + "/out.hex";
  std::string log = dir + "/sim.log";
  tool_session session(sim_tool(c.tool), {file, "1", c.delay}, {"PIC17SIM=log=" + log}, true);
  ASSERT_TRUE(session.wait_for_output(c.first_draw)) << session.output();
  session.send("\x13");
  bool ended = false;
  for (int looks = 0; looks < 6000 && !ended; looks++) {
    ended = read_file(log).find("PIC17SIM summary: supply off") != std::string::npos;
    if (!ended) usleep(10000);
  }
  EXPECT_TRUE(ended) << "the device work did not end while the terminal was stopped\n" << read_file(log);
  session.send("\x11");
  tool_result r = session.finish();
  EXPECT_EQ(r.status, 0) << r.out;
  terminal_progress p = split_progress(r.out);
  EXPECT_TRUE(p.always_erased) << r.out;
  EXPECT_EQ(without_checksum_lines(without_carriage_returns(p.rest)), c.out);
}

INSTANTIATE_TEST_SUITE_P(progress, stopped_terminal_progress, testing::ValuesIn(stopped_cases),
                         [](const testing::TestParamInfo<stopped_case> &p) { return p.param.name; });

}  // namespace
