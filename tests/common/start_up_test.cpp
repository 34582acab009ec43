// The start-up in-process against the recording fake: what it hands the tool, that it touches
// no register before the port is taken and then only to make it safe, and how it reads its
// numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etchor/command_line.h"
#include "common/command_words.h"
#include "common/start_up.h"
#include "metror/command_line.h"
#include "siphor/command_line.h"
#include "tests/support/fake_port.h"
#include "tests/support/no_clock_floor.h"
#include "tests/support/start_up_text.h"
#include "tests/support/test_link.h"

namespace {

const std::string banner = BANNER;

struct outcome {
  int status;
  std::string out;
  bool keyword_given;
};

// What the safe start does on a port found with its supply off and the control register as
// a claim leaves it.
const std::string SAFE_START_TRACE = "D>00 D=00 C>0C C=0D";

// Runs the start-up with these words (the tool's name first) over a link and a keyword flag
// left from a previous run, so that every effect shows.
outcome run_start_up(const tool_command_line &tool, std::vector<std::string> words, uint16_t lpt1,
                     uint16_t lpt2 = 0, uint16_t lpt3 = 0, uint8_t data_found = 0x00,
                     enum port_waits need = PORT_WAITS_UNTIMED) {
  fake::reset(data_found, 0x0C);
  fake::set_port_table(lpt1, lpt2, lpt3);
  fake::set_waits(need);
  test_link.delay_constant = 1000;
  bool keyword_given = true;
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int status = start_up(static_cast<int>(words.size()), argv.data(), &tool, &test_link, &keyword_given);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, keyword_given};
}

}  // namespace

TEST(StartUp, RefusedCommandLinesTouchNoRegister) {
  struct row {
    const tool_command_line *tool;
    std::vector<std::string> words;
    uint16_t lpt1;
    const char *message;
    int status;
  } rows[] = {
      {&etchor_command_line, {"etchor", "f", "1"}, 0x378,
       "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n", 1},
      {&metror_command_line, {"metror", "1", "100", "AUTO", "x"}, 0x378,
       "Error - usage is 'metror lpt_number delay [AUTO]'\n", 1},
      {&etchor_command_line, {"etchor", "f", "9", "100", "CONFIGX"}, 0x378,
       "Argument 5 must be either the string 'CONFIG' or must be absent\n", 2},
      {&siphor_command_line, {"siphor", "f", "9", "-1"}, 0x378, "Error - delay must be a number from 0 to 32767\n", 1},
      {&siphor_command_line, {"siphor", "f", "1", "70000"}, 0x378, "Error - delay must be a number from 0 to 32767\n",
       1},
      {&etchor_command_line, {"etchor", "f", "1x", "0"}, 0x378,
       "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n", 1},
      {&metror_command_line, {"metror", "1", "1 2"}, 0x378, "Error - usage is 'metror lpt_number delay [AUTO]'\n", 1},
      {&metror_command_line, {"metror", "4", "100"}, 0x378, "Error - LPT port must be a number from 1 to 3\n", 1},
      {&siphor_command_line, {"siphor", "f", "1", "100"}, 0x00FF, "Er, Don't think you *have* a port 1\n", 3},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.message);
    outcome o = run_start_up(*r.tool, r.words, r.lpt1);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, std::string(banner) + r.message);
    EXPECT_TRUE(fake::accesses().empty());
    EXPECT_EQ(fake::acquire_calls(), 0);
  }
}

TEST(StartUp, PortThatCannotBeTakenIsRefusedUntouched) {
  fake::reset();
  fake::refuse_acquire("/dev/parport0: PPCLAIM: No such device or address");
  testing::internal::CaptureStdout();
  std::vector<std::string> words = {"metror", "1", "100"};
  char *argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  bool keyword_given = false;
  int status = start_up(3, argv, &metror_command_line, &test_link, &keyword_given);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string(banner) +
                "Error - cannot use LPT1 ( base address 0x0378 ): /dev/parport0: PPCLAIM: No such device or address\n");
  EXPECT_TRUE(fake::accesses().empty());
}

TEST(StartUp, AcceptedCommandLinesSetTheStateAndOnlyMakeThePortSafe) {
  struct row {
    const tool_command_line *tool;
    std::vector<std::string> words;
    uint16_t lpt[3];
    int16_t delay_constant;
    bool keyword_given;
    const char *port_line;
  } rows[] = {
      {&siphor_command_line, {"siphor", "f", "1", "1000", "all"}, {0x378, 0, 0}, 1000, true,
       "Using LPT1 ( base address 0x0378 )\n"},
      {&etchor_command_line, {"etchor", "f", "1", "0070", "Config"}, {0x3BC, 0x378, 0x278}, 70, true,
       "Using LPT1 ( base address 0x03bc )\n"},
      {&metror_command_line, {"metror", "001", "", "aUtO"}, {0x0100, 0, 0}, 0, true,
       "Using LPT1 ( base address 0x0100 )\n"},
      {&etchor_command_line, {"etchor", "f", "  +2", "32767"}, {0x378, 0x278, 0}, 32767, false,
       "Using LPT2 ( base address 0x0278 )\n"},
      {&siphor_command_line, {"siphor", "f", "3", "0"}, {0, 0, 0xD010}, 0, false,
       "Using LPT3 ( base address 0xd010 )\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.port_line);
    outcome o = run_start_up(*r.tool, r.words, r.lpt[0], r.lpt[1], r.lpt[2]);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, std::string(banner) + r.port_line);
    EXPECT_EQ(test_link.delay_constant, r.delay_constant);
    EXPECT_EQ(o.keyword_given, r.keyword_given);
    int32_t lpt = 0;
    ASSERT_TRUE(decimal_argument(r.words[r.tool->lpt_word].c_str(), &lpt));
    EXPECT_EQ(fake::acquired_base(), r.lpt[lpt - 1]);
    EXPECT_EQ(fake::trace(), SAFE_START_TRACE);
    EXPECT_EQ(fake::acquire_calls(), 1);
  }
}

// Nothing may follow the digits; a value too large for 32 bits stays out of every range
// instead of wrapping into one.
TEST(StartUp, DecimalArgumentsAreWholeWords) {
  struct row {
    const char *word;
    bool number;
    int32_t value;
  } rows[] = {
      {"1000", true, 1000},     {"  +2", true, 2},       {" \t\n\v\f\r7", true, 7}, {"-1", true, -1},
      {"007", true, 7},         {"", true, 0},           {"+", true, 0},           {"65537", true, 65537},
      {"70000", true, 70000},   {"-32768", true, -32768}, {"4294967297", true, INT32_MAX},
      {"99999999999999999999", true, INT32_MAX},        {"-4294967297", true, -INT32_MAX},
      {"0x1", false, 0},        {"abc", false, 0},       {"12abc", false, 0},     {"1 2", false, 0},
      {"1 ", false, 0},         {"+-1", false, 0},       {"- 1", false, 0},       {"1.0", false, 0},
  };
  for (const auto &r : rows) {
    int32_t value = -5;
    SCOPED_TRACE(std::string("\"") + r.word + '"');
    EXPECT_EQ(decimal_argument(r.word, &value), r.number);
    if (r.number) {
      EXPECT_EQ(value, r.value);
    }
  }
}

// Whatever a killed tool or a driver's probe left in the data register: the supply goes off
// in the power-down order (Vpp first, Vdd as found, never switched on on the way), the lines
// are left as set_lines_low leaves them, and the user hears of it on standard error only.
TEST(StartUp, SafeStartSwitchesOffASupplyFoundOn) {
  const std::string warning = "Warning - the programmer's supply was on when the port was taken; switched off\n";
  const struct {
    uint8_t found;
    const char *trace;
    bool warned;
  } rows[] = {
      {0x00, "D>00 D=00 C>0C C=0D", false},
      {0x26, "D>26 D=00 C>0C C=0D", false},  // drive, data out and bit 5, no supply line
      {0x08, "D>08 D=00 C>0C C=0D", true},
      {0x01, "D>01 D=00 +5us D=00 C>0C C=0D", true},
      {0x09, "D>09 D=08 +5us D=00 C>0C C=0D", true},
      {0x0B, "D>0B D=08 +5us D=00 C>0C C=0D", true},
      {0xFF, "D>FF D=08 +5us D=00 C>0C C=0D", true},  // a probe's last pattern
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.trace);
    testing::internal::CaptureStderr();
    outcome o = run_start_up(etchor_command_line, {"etchor", "f", "1", "1"}, 0x378, 0, 0, r.found);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.out, STARTUP);
    EXPECT_EQ(err, r.warned ? warning : "");
    EXPECT_EQ(fake::trace(), r.trace);
  }
}

// The port says what its waits need, the tool's description what it asks: metror times the
// delay loop itself, so its waits are the loop's alone even where the port needs real time
// (only there is the constant checked). The safe start is the start-up's, not the tool's: a
// supply found on goes off by the clock wherever the port needs real time.
TEST(StartUp, WaitsAsThePortNeedsAndTheToolAsks) {
  const struct {
    const tool_command_line *tool;
    std::vector<std::string> words;
    enum port_waits need;
    enum wait_policy waits;
  } rows[] = {
      {&etchor_command_line, {"etchor", "f", "1", "0"}, PORT_WAITS_REAL_TIME, WAITS_CLOCKED},
      {&siphor_command_line, {"siphor", "f", "1", "0"}, PORT_WAITS_REAL_TIME, WAITS_CLOCKED},
      {&metror_command_line, {"metror", "1", "0"}, PORT_WAITS_REAL_TIME, WAITS_COUNTED},
      {&etchor_command_line, {"etchor", "f", "1", "0"}, PORT_WAITS_UNTIMED, WAITS_COUNTED},
      {&metror_command_line, {"metror", "1", "0"}, PORT_WAITS_UNTIMED, WAITS_COUNTED},
  };
  for (const auto &r : rows) {
    bool real_time = r.need == PORT_WAITS_REAL_TIME;
    SCOPED_TRACE(r.words[0] + (real_time ? " on a port that needs real time" : " untimed"));
    test_link.waits = r.waits == WAITS_CLOCKED ? WAITS_COUNTED : WAITS_CLOCKED;
    test_link.port_needs_real_time = !real_time;
    clock_floor_asked_ns = 0;
    testing::internal::CaptureStderr();
    outcome o = run_start_up(*r.tool, r.words, 0x378, 0, 0, 0x0B, r.need);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(fake::trace(), "D>0B D=08 D=00 C>0C C=0D");  // at delay 0
    EXPECT_EQ(clock_floor_asked_ns, real_time ? 5000 : 0);
    EXPECT_EQ(test_link.waits, r.waits);
    EXPECT_EQ(test_link.port_needs_real_time, real_time);
  }
  test_link.waits = WAITS_COUNTED;
  test_link.port_needs_real_time = false;
}
