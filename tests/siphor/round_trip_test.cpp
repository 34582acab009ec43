// gpasm program -> build/sim/etchor -> build/sim/siphor -> srec_cmp, for each device type;
// then siphor's file programmed into a fresh device must give the same device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/host_programs.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

#ifndef ROUND_TRIP_SOURCE
#error "ROUND_TRIP_SOURCE must name the assembler program"
#endif

namespace {

struct device_case {
  const char *type;         // type= of the virtual programmer
  const char *processor;    // gpasm -p
  unsigned user_words;
  const char *config_word;  // valid and not code protected
  unsigned rev;
  const char *identification;
};

void PrintTo(const device_case &c, std::ostream *os) { *os << c.type; }

const device_case device_cases[] = {
    {"752", "17c752", 0x2000, "0xBFE2", 1, "Device ID = 0x02a1\nDevice is a PIC17C752, Revision code 0x001\n"},
    {"756", "17c756", 0x4000, "0xFFFE", 2, "Device ID = 0x0022\nDevice is a PIC17C756, Revision code 0x002\n"},
    {"756a", "17c756a", 0x4000, "0xFFEF", 3, "Device ID = 0x0223\nDevice is a PIC17C756A, Revision code 0x003\n"},
    {"762", "17c762", 0x2000, "0xFFFF", 4, "Device ID = 0x01a4\nDevice is a PIC17C762, Revision code 0x004\n"},
    {"766", "17c766", 0x4000, "0xBFB3", 31, "Device ID = 0x013f\nDevice is a PIC17C766, Revision code 0x01f\n"},
};

class round_trip : public testing::TestWithParam<device_case> {};

tool_result run_sim(const std::string &tool, const std::vector<std::string> &args, const std::string &settings) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  return run_tool(sim_tool(tool), args, options);
}

void expect_clean_log(const std::string &path) {
  SCOPED_TRACE(path);
  expect_clean_sim_log(read_file(path));
}

TEST_P(round_trip, programs_reads_and_reprograms_alike) {
  const device_case &c = GetParam();
  std::string missing = missing_programs({"gpasm", "srec_cmp"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  std::string gpasm = find_program("gpasm");
  std::string srec_cmp = find_program("srec_cmp");

  std::string dir = make_temp_dir();
  char last_word[16];
  snprintf(last_word, sizeof last_word, "0x%X", c.user_words - 1);
  tool_options in_dir;
  in_dir.cwd = dir;  // gpasm leaves its listing files beside the output
  tool_result assembled = run_tool(gpasm,
                                   {"-p", c.processor, "-D", std::string("LAST_WORD=") + last_word, "-D",
                                    std::string("CONFIG_WORD=") + c.config_word, "-o", dir + "/program.hex",
                                    ROUND_TRIP_SOURCE},
                                   in_dir);
  ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;

  std::string device = "chip=" + dir + "/device.hex,type=" + c.type + ",rev=" + std::to_string(c.rev);
  tool_result programmed =
      run_sim("etchor", {dir + "/program.hex", "1", "0", "CONFIG"}, device + ",log=" + dir + "/etchor.log");
  ASSERT_EQ(programmed.status, 0) << programmed.out;
  expect_clean_log(dir + "/etchor.log");

  tool_result read = run_sim("siphor", {dir + "/read.hex", "1", "0"},
                             "chip=" + dir + "/device.hex,log=" + dir + "/siphor.log");
  ASSERT_EQ(read.status, 0) << read.out;
  EXPECT_NE(read.out.find(std::string("Reading device...\n") + c.identification), std::string::npos) << read.out;
  expect_clean_log(dir + "/siphor.log");

  // Holes read as erased on both sides: program memory and the configuration word.
  char memory_end[16];
  snprintf(memory_end, sizeof memory_end, "0x%X", 2 * c.user_words);
  std::vector<std::string> compare;
  for (const std::string &file : {dir + "/program.hex", dir + "/read.hex"}) {
    std::vector<std::string> input = {file,   "-Intel", "-fill",   "0xFF",   "0",
                                      memory_end, "-fill", "0xFF", "0x1FC00", "0x1FC02"};
    compare.insert(compare.end(), input.begin(), input.end());
  }
  tool_result compared = run_tool(srec_cmp, compare);
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;

  std::string fresh = "chip=" + dir + "/fresh.hex,type=" + c.type + ",rev=" + std::to_string(c.rev);
  tool_result reprogrammed = run_sim("etchor", {dir + "/read.hex", "1", "0", "CONFIG"}, fresh);
  ASSERT_EQ(reprogrammed.status, 0) << reprogrammed.out;
  EXPECT_EQ(read_file(dir + "/fresh.hex"), read_file(dir + "/device.hex"));
}

INSTANTIATE_TEST_SUITE_P(siphor, round_trip, testing::ValuesIn(device_cases),
                         [](const testing::TestParamInfo<device_case> &p) {
                           return std::string("pic17c") + p.param.type;
                         });

}  // namespace
