// Under strict the virtual programmer checks the waits on its lines by the clock. A whole
// PIC17C766 programmed, verified and configured, then read back with ALL, must log no
// violation at delay 0, at 1 and at a constant far too small for any machine: the clock keeps
// every wait, whatever the constant. The same tools built without the clock's part of the wait
// then fail, which shows that it is the clock that holds them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

const unsigned WORDS = 0x4000;
const unsigned CONFIG_WORD = 0xFFEF;  // microprocessor mode bit programmed, no code protection

// Never erased, and different from its neighbours.
unsigned word_at(unsigned address) { return (address * 0x9E37u ^ 0x1234u) & 0x7FFF; }

std::string whole_device_file() {
  std::string text = linear_base(0);
  for (unsigned a = 0; a < WORDS; a += 8) {
    std::vector<unsigned> words;
    for (unsigned k = 0; k < 8; k++) words.push_back(word_at(a + k));
    if (a == 0x4000 / 2) text += linear_base(0);  // byte addresses stay below 0x10000 until here
    text += word_record(a, words);
  }
  return text + config_word_records(CONFIG_WORD) + HEX_EOF;
}

unsigned long violations_in(const std::string &log) {
  size_t end = log.rfind(" violations");
  if (end == std::string::npos) return 0;
  size_t start = log.rfind(' ', end - 1);
  return std::stoul(log.substr(start + 1, end - start - 1));
}

struct floor_case {
  const char *name;
  int delay;
  bool floor;  // the tools as built, or the test build without the clock
};

void PrintTo(const floor_case &c, std::ostream *os) { *os << c.name; }

const floor_case floor_cases[] = {
    {"delay_0", 0, true},
    {"delay_1", 1, true},
    {"delay_10_far_too_small", 10, true},
    {"delay_0_without_the_clock", 0, false},
    {"delay_10_without_the_clock", 10, false},
};

class whole_device_strict : public testing::TestWithParam<floor_case> {};

TEST_P(whole_device_strict, every_wait_holds_only_with_the_clock) {
  const floor_case &c = GetParam();
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/whole.hex", whole_device_file());
  std::string etchor = c.floor ? sim_tool("etchor") : NO_FLOOR_ETCHOR;
  std::string siphor = c.floor ? sim_tool("siphor") : NO_FLOOR_SIPHOR;
  std::string delay = std::to_string(c.delay);
  std::string chip = "strict,type=766,chip=" + dir + "/chip.hex";

  tool_options program;
  program.env = {"PIC17SIM=" + chip + ",log=" + dir + "/program.log"};
  tool_result p = run_tool(etchor, {dir + "/whole.hex", "1", delay, "CONFIG"}, program);

  tool_options read;
  read.env = {"PIC17SIM=" + chip + ",log=" + dir + "/read.log"};
  tool_result r = run_tool(siphor, {dir + "/back.hex", "1", delay, "ALL"}, read);
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  std::string program_log = read_file(dir + "/program.log");
  std::string read_log = read_file(dir + "/read.log");
  if (c.floor) {
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("Device programmed correctly"), std::string::npos) << p.out;
    EXPECT_EQ(without_checksum_lines(p.err), NEW_DEVICE_ID_REPORT);
    expect_clean_sim_log(program_log);
    expect_clean_sim_log(read_log);
    std::map<unsigned, unsigned> back = hex_words(read_file(dir + "/back.hex"));
    for (unsigned a = 0; a < WORDS; a++) ASSERT_EQ(back[a], word_at(a)) << "word " << a;
    EXPECT_EQ(back[0xFE00], CONFIG_WORD);
  } else {
    // The model does not program a cell whose pulse was short.
    EXPECT_NE(p.status, 0) << p.out;
    EXPECT_GT(violations_in(program_log), 0u) << program_log.substr(program_log.size() - 300);
    EXPECT_GT(violations_in(read_log), 0u) << read_log.substr(read_log.size() - 300);
  }
}

INSTANTIATE_TEST_SUITE_P(clock_floor, whole_device_strict, testing::ValuesIn(floor_cases),
                         [](const testing::TestParamInfo<floor_case> &p) { return p.param.name; });

}  // namespace
