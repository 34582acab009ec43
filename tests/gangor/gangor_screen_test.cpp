// gangor's screen on a real pseudo-terminal (tmux), three virtual programmers under strict:
// one part that fails, one of the wrong type for the file, one good one held mid-check (its
// own kill=N:19) while the screen is read; the lines in port order as the runs go and as
// they end, the totals of two trays, the colours and when there are none; a stopped terminal
// that holds no run and no signal; and on a pipe the lines of before, in port order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gangor/gang_bench.h"
#include "tests/gangor/tmux_pane.h"
#include "tests/support/sim_log.h"

namespace {

// Three words and one beyond a PIC17C752's last address, so that LPT2's part is refused.
std::string program_beyond_752() { return word_record(0, {0x1234, 0x5678, 0x9ABC}) + word_record(0x2000, {0x0001}) + HEX_EOF; }

// LPT1 fails at its second word, LPT2 is a PIC17C752, LPT3 stops in its check until resumed.
const std::vector<std::string> TRAY_FAULTS = {"hard=1:30", "type=752", "kill=1000:19"};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Until the run on `lpt` is stopped by its own kill=N:19; then resumed.
void resume_when_stopped(pid_t gangor, int lpt) {
  pid_t run = 0;
  ASSERT_TRUE(eventually([&] { return (run = gang_child_on(gangor, lpt)) != 0 && process_state(run) == 'T'; }))
      << "LPT" << lpt << "'s run never stopped";
  kill(run, SIGCONT);
}

bool prompting(const tmux_pane &pane) { return contains(pane.text(), "Next tray: parts in the sockets of LPT 1,2,3"); }

const std::string FAIL_LINE =
    "LPT1  FAIL             PIC17C766 revision 0x000, file checksum 0x";
const std::string FAIL_REASON = ": rejected (status 2): Reprogram count loop exceeded ( > 25 goes )";
const std::string REFUSED_LINE = "LPT2  NOT PROGRAMMED   PIC17C752 revision 0x000, checksum -, serial -: untouched "
                                 "(status 9): Address greater than size of EPROM !";

TEST(GangorScreen, ShowsEachPortInPortOrderAsItGoesAndEndsEachTrayWithWhatToDo) {
  gang_bench b(program_beyond_752());
  tmux_pane pane(b.dir, tool_environment(b.env("strict," + PORTS, TRAY_FAULTS)), sim_tool("gangor"),
                 {"--record=" + b.records, b.program, "1,2,3", "0"});
  pid_t gangor = 0;
  ASSERT_TRUE(eventually([&] { return (gangor = pane.pid()) != 0; }));

  // Mid-run: the two that ended say so with their reasons, the third where it is.
  std::vector<std::string> lines;
  ASSERT_TRUE(eventually([&] {
    lines = pane.screen();
    pid_t run = gang_child_on(gangor, 3);
    return lines.size() == 5 && contains(lines[0], "FAIL") && contains(lines[1], "NOT PROGRAMMED") &&
           contains(lines[2], "checking") && run != 0 && process_state(run) == 'T';
  })) << pane.text();
  EXPECT_EQ(lines[0].rfind(FAIL_LINE, 0), 0u) << lines[0];
  EXPECT_TRUE(contains(lines[0], FAIL_REASON)) << lines[0];
  EXPECT_EQ(lines[1], REFUSED_LINE);
  long percent = -1, done = -1, total = -1;
  char bar[32] = "";
  EXPECT_EQ(sscanf(lines[2].c_str(), "LPT3  checking         |%20[# ]| %ld%%  %ld/%ld words  PIC17C766 revision 0x000",
                   bar, &percent, &done, &total),
            4)
      << lines[2];
  EXPECT_GT(done, 0) << lines[2];
  EXPECT_LT(done, total) << lines[2];
  EXPECT_EQ(percent, done * 100 / total) << lines[2];
  EXPECT_EQ(lines[3], "Tray 1, 2 of 3 parts done: 0 programmed, 1 rejected, 1 untouched, 0 link fault, 0 interrupted");
  EXPECT_EQ(lines[4], "Session, 1 tray, 2 parts: 0 programmed, 1 rejected, 1 untouched, 0 link fault, 0 interrupted");
  std::string coloured = pane.text(true);
  EXPECT_TRUE(contains(coloured, "31mFAIL")) << coloured;
  EXPECT_TRUE(contains(coloured, "33mNOT PROGRAMMED")) << coloured;
  // Each run's output is the session log's, not the screen's.
  EXPECT_FALSE(contains(pane.text(), "Program version")) << pane.text();

  resume_when_stopped(gangor, 3);
  ASSERT_TRUE(eventually([&] { return prompting(pane); })) << pane.text();
  // The moving lines are gone, the tray's last lines stand in their place.
  lines = pane.screen();
  ASSERT_EQ(lines.size(), 7u) << pane.text();
  EXPECT_EQ(lines[0].rfind(FAIL_LINE, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], REFUSED_LINE);
  EXPECT_EQ(lines[2].rfind("LPT3  PASS             PIC17C766 revision 0x000, device checksum 0x", 0), 0u) << lines[2];
  EXPECT_TRUE(lines[2].size() > 22 && lines[2].substr(lines[2].size() - 22) == ", serial -: programmed") << lines[2];
  EXPECT_EQ(lines[3], "Tray 1, 3 parts: 1 programmed, 1 rejected, 1 untouched, 0 link fault, 0 interrupted");
  EXPECT_EQ(lines[4], "Session, 1 tray, 3 parts: 1 programmed, 1 rejected, 1 untouched, 0 link fault, 0 interrupted");
  EXPECT_EQ(lines[5], "Each run's output is in " + b.records + ".log");
  EXPECT_TRUE(contains(pane.text(true), "32mPASS")) << pane.text(true);

  // The next tray, on the same parts: the session adds it up.
  pane.keys({"Enter"});
  resume_when_stopped(gangor, 3);
  ASSERT_TRUE(eventually([&] { return pane.screen().size() == 14 && contains(pane.screen().back(), "Next tray"); }))
      << pane.text();
  lines = pane.screen();
  EXPECT_EQ(lines[7].rfind(FAIL_LINE, 0), 0u) << lines[7];
  EXPECT_EQ(lines[8], REFUSED_LINE);
  EXPECT_EQ(lines[9].rfind("LPT3  PASS ", 0), 0u) << lines[9];
  EXPECT_EQ(lines[10], "Tray 2, 3 parts: 1 programmed, 1 rejected, 1 untouched, 0 link fault, 0 interrupted");
  EXPECT_EQ(lines[11], "Session, 2 trays, 6 parts: 2 programmed, 2 rejected, 2 untouched, 0 link fault, 0 interrupted");

  pane.keys({"q", "Enter"});
  ASSERT_TRUE(eventually([&] { return pane.ended(); }));
  EXPECT_EQ(pane.status(), 7) << "the last tray's: a part refused untouched";
  EXPECT_EQ(lines_of(read_file(b.records)).size(), 6u);
  std::string log = read_file(b.records + ".log");
  EXPECT_TRUE(contains(log, "LPT2: Error - the device is a PIC17C752, whose last word address is 0x1fff")) << log;
  for (int lpt = 1; lpt <= 3; lpt++) expect_clean_sim_log(read_file(b.log(lpt)));
}

// No colour where NO_COLOR asks for none, and nothing but text on a terminal that knows no
// escape sequences, which is shown the tray's end alone.
TEST(GangorScreen, HasNoColourWhereNoneIsWanted) {
  const struct {
    const char *name;
    std::string variable;
    std::vector<std::string> start;  // the first lines
  } cases[] = {
      {"NO_COLOR", "NO_COLOR=1", {}},
      {"a dumb terminal", "TERM=dumb", {"Tray 1: programming on LPT 1,2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gang_bench b;
    std::vector<std::string> env = tool_environment(b.env("strict," + PORTS, {"hard=1:30", "", ""}));
    env.push_back(c.variable);
    tmux_pane pane(b.dir, env, sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2", "0"});
    ASSERT_TRUE(eventually([&] { return contains(pane.text(), "Next tray"); })) << pane.text();
    std::vector<std::string> lines = pane.screen(true);
    ASSERT_EQ(lines.size(), c.start.size() + 6) << pane.text(true);
    EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), lines.begin()));
    EXPECT_EQ(lines[c.start.size()].rfind("LPT1  FAIL             PIC17C766", 0), 0u) << lines[c.start.size()];
    EXPECT_EQ(lines[c.start.size() + 1].rfind("LPT2  PASS             PIC17C766", 0), 0u) << lines[c.start.size() + 1];
    EXPECT_FALSE(contains(pane.text(true), "\033")) << pane.text(true);
    pane.keys({"q", "Enter"});
    ASSERT_TRUE(eventually([&] { return pane.ended(); }));
    EXPECT_EQ(pane.status(), 1);
  }
}

// Each run's output is the session log's; --verbose shows it above the ports' lines as each
// run ends, and without a session log a part not programmed has it shown under them.
TEST(GangorScreen, ShowsEachRunsOutputWhereNothingElseKeepsIt) {
  const struct {
    const char *name;
    bool verbose, log;
    int failed_output, good_output;  // where each run's output shows: -1 above, 1 under, 0 not at all
  } cases[] = {
      {"a session log", false, true, 0, 0},
      {"--verbose", true, true, -1, -1},
      {"no session log", false, false, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gang_bench b;
    std::vector<std::string> args = {b.program, "1,2", "0"};
    if (c.log) args.insert(args.begin(), "--record=" + b.records);
    if (c.verbose) args.insert(args.begin(), "--verbose");
    tmux_pane pane(b.dir, tool_environment(b.env("strict," + PORTS, {"hard=1:30", "", ""})), sim_tool("gangor"), args,
                   200, 80);
    ASSERT_TRUE(eventually([&] { return contains(pane.text(), "Next tray"); })) << pane.text();
    std::vector<std::string> lines = pane.screen();
    auto row = [&](const std::string &start) {
      for (size_t k = 0; k < lines.size(); k++)
        if (lines[k].rfind(start, 0) == 0) return static_cast<long>(k);
      return -1L;
    };
    long ports = row("LPT1  FAIL");
    ASSERT_GE(ports, 0) << pane.text();
    for (auto [lpt, where] : {std::pair{1, c.failed_output}, std::pair{2, c.good_output}}) {
      long output = row("LPT" + std::to_string(lpt) + ": Program version");
      EXPECT_EQ(output < 0 ? 0 : output < ports ? -1 : 1, where) << lpt << "\n" << pane.text();
    }
    pane.keys({"q", "Enter"});
    ASSERT_TRUE(eventually([&] { return pane.ended(); }));
  }
}

// Whether `sig` was sent to process `pid` and waits for it (a stopped process takes it once it
// goes on).
bool signal_pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
  return false;
}

// Whether the terminal refuses output now: its output stopped (Ctrl-S) leaves no room.
bool terminal_stopped(const std::string &tty) {
  int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct pollfd out = {.fd = fd, .events = POLLOUT, .revents = 0};
  bool stopped = poll(&out, 1, 0) == 0;
  close(fd);
  return stopped;
}

// Ctrl-S stops the terminal's output, not gangor: a run that goes on ends, and a signal still
// reaches a run at once; what the screen could not show comes once the terminal takes it.
TEST(GangorScreen, AStoppedTerminalHoldsNoRunAndNoSignal) {
  gang_bench b(program_beyond_752());
  tmux_pane pane(b.dir, tool_environment(b.env("strict," + PORTS, {"hard=1:30,kill=100:19", "type=752", "kill=1000:19"})),
                 sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "0"});
  pid_t gangor = 0, lpt1 = 0, lpt3 = 0;
  ASSERT_TRUE(eventually([&] { return (gangor = pane.pid()) != 0; }));
  ASSERT_TRUE(eventually([&] {
    lpt1 = gang_child_on(gangor, 1);
    lpt3 = gang_child_on(gangor, 3);
    return lpt1 != 0 && lpt3 != 0 && process_state(lpt1) == 'T' && process_state(lpt3) == 'T' &&
           contains(pane.text(), "NOT PROGRAMMED");
  })) << pane.text();
  pane.keys({"C-s"});
  ASSERT_TRUE(eventually([&] { return terminal_stopped(pane.tty()); }));
  std::string frozen = pane.text();

  kill(lpt1, SIGCONT);
  ASSERT_TRUE(eventually([&] { return gang_child_on(gangor, 1) == 0; })) << "LPT1's run ended and was reaped";
  kill(gangor, SIGTERM);
  // Passed on to LPT3's run, which takes it once it goes on.
  ASSERT_TRUE(eventually([&] { return signal_pending(lpt3, SIGTERM); })) << "SIGTERM never reached LPT3's run";
  EXPECT_EQ(pane.text(), frozen);
  kill(lpt3, SIGCONT);
  ASSERT_TRUE(eventually([&] { return lines_of(read_file(b.records)).size() == 3; }));
  EXPECT_FALSE(pane.ended()) << "its last lines still to be shown";

  pane.keys({"C-q"});
  ASSERT_TRUE(eventually([&] { return pane.ended(); })) << pane.text();
  EXPECT_EQ(pane.status(), 128 + SIGTERM);
  std::vector<std::string> lines = pane.screen();
  ASSERT_GE(lines.size(), 6u) << pane.text();
  EXPECT_EQ(lines[0].rfind(FAIL_LINE, 0), 0u) << pane.text();
  EXPECT_EQ(lines[1], REFUSED_LINE);
  // Stopped in its check, before any pulse: nothing to finish, the part as it was.
  EXPECT_EQ(lines[2].rfind("LPT3  NOT PROGRAMMED   PIC17C766 revision 0x000", 0), 0u) << lines[2];
  EXPECT_TRUE(contains(lines[2], ": untouched: ended by SIGTERM")) << lines[2];
  EXPECT_EQ(lines[3], "Tray 1, 3 parts: 0 programmed, 1 rejected, 2 untouched, 0 link fault, 0 interrupted");
}

// The window closed mid-tray: the hang-up goes to every run, and gangor, which has nowhere
// to show the tray's end, ends by it once they have. Before, the run held in its check shows
// the serial number it is to get.
TEST(GangorScreen, ATerminalThatHangsUpEndsTheTray) {
  gang_bench b(program_beyond_752());
  tmux_pane pane(b.dir, tool_environment(b.env("strict," + PORTS, TRAY_FAULTS)), sim_tool("gangor"),
                 {"--serial=" + b.numbers, "--record=" + b.records, b.program, "1,2,3", "0"});
  pid_t gangor = 0, lpt3 = 0;
  ASSERT_TRUE(eventually([&] {
    gangor = pane.pid();
    lpt3 = gang_child_on(gangor, 3);
    return lpt3 != 0 && process_state(lpt3) == 'T' && contains(pane.text(), "NOT PROGRAMMED") &&
           contains(pane.text(), "FAIL");
  })) << pane.text();
  std::string held = pane.screen()[2];
  EXPECT_EQ(held.rfind("LPT3  checking ", 0), 0u) << held;
  // One of the three numbers, 1000 to 1002: the runs take theirs in any order.
  const std::string tail = "  PIC17C766 revision 0x000, serial 100";
  size_t at = held.rfind(tail);
  EXPECT_TRUE(at != std::string::npos && at + tail.size() + 1 == held.size() && held.back() >= '0' &&
              held.back() <= '2')
      << held;
  pane.close();
  ASSERT_TRUE(eventually([&] { return signal_pending(lpt3, SIGHUP); })) << "SIGHUP never reached LPT3's run";
  kill(lpt3, SIGCONT);
  EXPECT_TRUE(eventually([&] { return process_state(gangor) == 0 || process_state(gangor) == 'Z'; }));
  std::vector<std::string> records = lines_of(read_file(b.records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(contains(records[2], "\"message\":\"ended by SIGHUP\"")) << records[2];
}

// On a pipe the lines of before, each port's after those of the ports before it however the
// runs end: LPT1's, held in its check, ends last.
TEST(GangorScreen, OnAPipeTheLinesComeInPortOrder) {
  gang_bench b;
  tool_session session(sim_tool("gangor"), {"--record=" + b.records, b.program, "1,2,3", "0"},
                       tool_environment(b.env(PORTS, {"kill=2:19", "hard=1:30", ""})), false);
  session.close_input();
  pid_t lpt1 = 0;
  ASSERT_TRUE(eventually([&] {
    lpt1 = gang_child_on(session.pid(), 1);
    return lpt1 != 0 && process_state(lpt1) == 'T' && gang_children(session.pid()).size() == 1;
  })) << "LPT2's and LPT3's runs ended and were reaped";
  kill(lpt1, SIGCONT);
  tool_result r = session.finish();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_EQ(out[lpt - 1].rfind("LPT" + std::to_string(lpt) + ": PIC17C766", 0), 0u) << r.out;
  EXPECT_EQ(out[3], "3 ports: 2 programmed, 1 rejected (LPT2); output in " + b.records + ".log");
  // Each port's output after the one before it, as standard error had it.
  size_t last = 0;
  for (int lpt = 1; lpt <= 3; lpt++) {
    size_t at = r.err.find("LPT" + std::to_string(lpt) + ": Program version");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_GE(at, last) << r.err;
    last = at;
  }
  EXPECT_LT(r.err.rfind("LPT1: "), r.err.find("LPT2: ")) << r.err;
}

}  // namespace
