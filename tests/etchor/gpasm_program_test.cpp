// Programs made by gpasm, which nobody here wrote, go through build/sim/etchor into each of
// the family's devices; srec_cmp then holds the chip file against gpasm's HEX over program
// memory and the configuration word (the chip file also holds the identification word).
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/exact_programming.h"
#include "tests/support/family_types.h"
#include "tests/support/host_programs.h"
#include "tests/support/tool_process.h"

namespace {

const std::vector<std::string> TOOLS_NEEDED = {"gpasm", "srec_cmp"};

// Configuration words etchor can program exactly, one for each type in turn.
const char *const CONFIG_WORDS[] = {
    "0xFFEF",  // microcontroller mode
    "0xBFE2",  // XT, watchdog off, brown-out off
    "0xFFBD",  // RC, extended microcontroller
    "0xBFF0",  // LF, microprocessor
    "0xFFF3",  // EC, watchdog off
};

struct device {
  std::string processor;  // gpasm's name
  std::string type;       // the virtual programmer's type=
  std::string top;        // 16 words below the end of program memory
  std::string config;
  std::string last;       // the last address etchor reports
};

std::vector<device> every_device() {
  std::vector<device> devices;
  for (size_t k = 0; k < std::size(FAMILY_TYPES); k++) {
    const family_type &type = FAMILY_TYPES[k];
    char top[16], last[16];
    snprintf(top, sizeof top, "0x%X", type.program_words - 16);
    snprintf(last, sizeof last, "0x%x", type.program_words - 1);
    const char *config = CONFIG_WORDS[k % std::size(CONFIG_WORDS)];
    devices.push_back({assembler_processor(type), sim_type_name(type), top, config, last});
  }
  return devices;
}

void PrintTo(const device &d, std::ostream *os) { *os << d.processor; }

class EtchorGpasmDevice : public ::testing::TestWithParam<device> {};

TEST_P(EtchorGpasmDevice, ProgramsAndMatchesTheAssemblerOutput) {
  std::string missing = missing_programs(TOOLS_NEEDED);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const device &d = GetParam();
  std::string dir = make_temp_dir();
  std::string hex = dir + "/counter.hex";
  tool_result assembled =
      run_tool(find_program("gpasm"), {"-p", d.processor, "-D", "TOP=" + d.top, "-D", "CONFIG_WORD=" + d.config,
                                       "-o", hex, std::string(ETCHOR_TEST_SOURCE_DIR) + "/gpasm/counter.asm"});
  ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;

  expect_programmed_exactly(dir, hex, d.type, d.last);
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorGpasmDevice, ::testing::ValuesIn(every_device()),
                         [](const ::testing::TestParamInfo<device> &p) {
                           return std::string("p") + p.param.processor;
                         });

}  // namespace
