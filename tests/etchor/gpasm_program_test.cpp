// Programs made by gpasm, which nobody here wrote, go through build/sim/etchor into each of
// the five devices; srec_cmp then holds the chip file against gpasm's HEX over program
// memory and the configuration word (the chip file also holds the identification word).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host_programs.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

namespace {

const std::vector<std::string> TOOLS_NEEDED = {"gpasm", "srec_cmp"};

// Program memory and the configuration word, as byte addresses.
const std::vector<std::string> COMPARED = {"0", "0x8000", "0x1FC00", "0x1FC02"};

tool_result program_with_config(const std::string &dir, const std::string &hex, const std::string &type) {
  tool_options options;
  options.env = {"PIC17SIM=chip=" + dir + "/chip.hex,log=" + dir + "/sim.log,type=" + type};
  return run_tool(sim_tool("etchor"), {hex, "1", "0", "CONFIG"}, options);
}

void expect_clean_log(const std::string &dir) { expect_clean_sim_log(read_file(dir + "/sim.log")); }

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

  tool_result r = program_with_config(dir, hex, d.type);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(std::string("File read, programming to address ") + d.last + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Programming config data...\nDevice programmed correctly\n"), std::string::npos) << r.out;

  tool_result compared = compare_hex_files(dir + "/chip.hex", hex, COMPARED);
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  expect_clean_log(dir);
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorGpasmDevice, ::testing::ValuesIn(devices),
                         [](const ::testing::TestParamInfo<device> &info) {
                           return std::string("p") + info.param.processor;
                         });

}  // namespace
