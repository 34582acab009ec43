// The screen's text without a terminal: what a port's progress lines make of its state, and
// the lines that show it, fit to the terminal's width and safe to write to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gangor/port_progress.h"
#include "gangor/screen_text.h"

namespace {

struct heard_case {
  const char *name;
  std::vector<std::string> lines;
  std::string step;  // as shown
  bool counted;
  long done, total;
  std::string device, serial;
};

// Each line says all it is about: a later one replaces what an earlier said, a malformed one
// changes nothing.
TEST(PortProgress, TakesEachLineForWhatItSays) {
  const heard_case cases[] = {
      {"nothing heard yet", {}, "taking the port", false, 0, 0, "", ""},
      {"a step", {"step identifying"}, "identifying", false, 0, 0, "", ""},
      {"a pass", {"step identifying", "device PIC17C766 revision 0x000", "serial 1004", "words 64 256 checking"},
       "checking", true, 64, 256, "PIC17C766 revision 0x000", "1004"},
      {"the next pass, lines lost between", {"words 64 256 checking", "words 128 300 programming"}, "programming",
       true, 128, 300, "", ""},
      {"a step after a pass", {"words 300 300 verifying", "step programming the configuration locations"},
       "configuration", false, 300, 300, "", ""},
      {"a step of a later etchor", {"step reticulating"}, "reticulating", false, 0, 0, "", ""},
      {"malformed words", {"words 5 9 checking", "words 10 9 checking", "words -1 9 checking", "words 1 9",
                           "words x 9 checking", "words 1 9 "},
       "checking", true, 5, 9, "", ""},
      {"other kinds and no text", {"step", "device", "hello world", ""}, "taking the port", false, 0, 0, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    struct port_progress at;
    for (const std::string &line : c.lines) hear_progress(&at, line);
    EXPECT_EQ(step_shown(at), c.step);
    EXPECT_EQ(at.counted, c.counted);
    if (c.counted) {
      EXPECT_EQ(at.done, c.done);
      EXPECT_EQ(at.total, c.total);
    }
    EXPECT_EQ(at.device, c.device);
    EXPECT_EQ(at.serial, c.serial);
  }
}

TEST(ScreenText, ARunningPortShowsItsStepProgressDeviceAndSerialNumber) {
  struct port_progress at;
  for (const char *line : {"device PIC17C766 revision 0x000", "serial 1004", "words 1024 4096 programming"})
    hear_progress(&at, line);
  EXPECT_EQ(running_port_line(2, at, 200),
            "LPT2  programming      |#####               |  25%  1024/4096 words  PIC17C766 revision 0x000, serial 1004");
  EXPECT_EQ(running_port_line(3, {}, 200), "LPT3  taking the port");
  // Never into the last column, where the terminal would wrap and the lines below move.
  for (int width : {1, 2, 10, 40, 80})
    EXPECT_EQ(running_port_line(2, at, width).size(), static_cast<size_t>(width > 1 ? width - 1 : 1)) << width;
}

TEST(ScreenText, AnEndedPortShowsWhatToDoWithThePartInItsColour) {
  const std::string report = "PIC17C766 revision 0x000, file checksum 0xb58d, serial 1001: rejected (status 2): Reprogram";
  const struct {
    enum run_outcome outcome;
    const char *label, *colour;
  } cases[] = {
      {OUTCOME_PROGRAMMED, "PASS", "\033[1;32m"},        {OUTCOME_REJECTED, "FAIL", "\033[1;31m"},
      {OUTCOME_UNTOUCHED, "NOT PROGRAMMED", "\033[1;33m"}, {OUTCOME_LINK_FAULT, "RUN AGAIN", "\033[1;35m"},
      {OUTCOME_INTERRUPTED, "RUN AGAIN", "\033[1;35m"},  {OUTCOME_UNKNOWN, "RUN AGAIN", "\033[1;35m"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string plain = ended_port_line(1, c.outcome, report, false, 0);
    EXPECT_EQ(plain, "LPT1  " + std::string(c.label) + std::string(15 - std::string(c.label).size(), ' ') + "  " + report);
    EXPECT_EQ(ended_port_line(1, c.outcome, report, true, 0),
              "LPT1  " + std::string(c.colour) + c.label + "\033[0m" + plain.substr(6 + std::string(c.label).size()));
  }
  // Cut to the width; a label cut short is shown without its colour, which nothing would end.
  EXPECT_EQ(ended_port_line(1, OUTCOME_REJECTED, report, false, 30), "LPT1  FAIL             PIC17C");
  EXPECT_EQ(ended_port_line(1, OUTCOME_UNTOUCHED, report, true, 12), "LPT1  NOT P");
}

// A message or a file name reaches the screen as text, never as the terminal's commands, and
// a character of several bytes takes one column.
TEST(ScreenText, ControlCharactersAreShownNotObeyed) {
  EXPECT_EQ(terminal_text("a\033[2Jb\tc\x7f", 0), "a?[2Jb?c?");
  EXPECT_EQ(terminal_text("caf\xc3\xa9 ok", 5), "caf\xc3\xa9 ");
  EXPECT_EQ(terminal_lines("LPT1: x\033]0;t\007\nLPT1: y\n"), "LPT1: x?]0;t?\nLPT1: y\n");
  EXPECT_EQ(ended_port_line(1, OUTCOME_REJECTED, "\033[31mx", false, 0).find('\033'), std::string::npos);
}

TEST(ScreenText, CountsEveryOutcomeAndUnknownOnesWhenThereAreAny) {
  int count[OUTCOME_UNKNOWN + 1] = {};
  count[OUTCOME_PROGRAMMED] = 4;
  count[OUTCOME_LINK_FAULT] = 1;
  EXPECT_EQ(outcome_counts(count), "4 programmed, 0 rejected, 0 untouched, 1 link fault, 0 interrupted");
  count[OUTCOME_UNKNOWN] = 2;
  EXPECT_EQ(outcome_counts(count), "4 programmed, 0 rejected, 0 untouched, 1 link fault, 0 interrupted, 2 unknown");
}

}  // namespace
