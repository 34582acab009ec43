// Programs made by gpasm, which nobody here wrote, go through build/sim/etchor into each of
// the five devices; srec_cmp then holds the chip file against gpasm's HEX over program
// memory and the configuration word (the chip file also holds the identification word).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/exact_programming.h"
#include "tests/support/host_programs.h"
#include "tests/support/tool_process.h"

namespace {

const std::vector<std::string> TOOLS_NEEDED = {"gpasm", "srec_cmp"};

struct device {
  const char *processor;  // gpasm's name
  const char *type;       // the virtual programmer's type=
  const char *top;        // 16 words below the end of program memory
  const char *config;     // a configuration word etchor can program exactly
  const char *last;       // the last address etchor reports
};

const device devices[] = {
    {"17c752", "752", "0x1FF0", "0xFFEF", "0x1fff"},   // microcontroller mode
    {"17c756", "756", "0x3FF0", "0xBFE2", "0x3fff"},   // XT, watchdog off, brown-out off
    {"17c756a", "756a", "0x3FF0", "0xFFBD", "0x3fff"}, // RC, extended microcontroller
    {"17c762", "762", "0x1FF0", "0xBFF0", "0x1fff"},   // LF, microprocessor
    {"17c766", "766", "0x3FF0", "0xFFF3", "0x3fff"},   // EC, watchdog off
};

void PrintTo(const device &d, std::ostream *os) { *os << d.processor; }

class EtchorGpasmDevice : public ::testing::TestWithParam<device> {};

TEST_P(EtchorGpasmDevice, ProgramsAndMatchesTheAssemblerOutput) {
  std::string missing = missing_programs(TOOLS_NEEDED);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const device &d = GetParam();
  std::string dir = make_temp_dir();
  std::string hex = dir + "/counter.hex";
  tool_result assembled =
      run_tool(find_program("gpasm"), {"-p", d.processor, "-D", std::string("TOP=") + d.top, "-D",
                                       std::string("CONFIG_WORD=") + d.config, "-o", hex,
                                       std::string(ETCHOR_TEST_SOURCE_DIR) + "/gpasm/counter.asm"});
  ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;

  expect_programmed_exactly(dir, hex, d.type, d.last);
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorGpasmDevice, ::testing::ValuesIn(devices),
                         [](const ::testing::TestParamInfo<device> &p) {
                           return std::string("p") + p.param.processor;
                         });

}  // namespace
