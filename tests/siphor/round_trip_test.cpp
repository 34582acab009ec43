// gpasm program -> build/sim/etchor -> build/sim/siphor -> srec_cmp, for each device type;
// then siphor's file programmed into a fresh device must give the same device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/family_types.h"
#include "tests/support/host_programs.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

#ifndef ROUND_TRIP_SOURCE
#error "ROUND_TRIP_SOURCE must name the assembler program"
#endif

namespace {

// Configuration words, valid and not code protected, and revisions, one for each type in turn.
const char *const CONFIG_WORDS[] = {"0xBFE2", "0xFFFE", "0xFFEF", "0xFFFF", "0xBFB3"};
// Five entries, like the configuration words; 31 is the highest revision that fits the five
// revision bits of the identification word.
const unsigned REVISIONS[] = {1, 2, 3, 4, 31};

struct device_case {
  std::string type;       // type= of the virtual programmer
  std::string processor;  // gpasm -p
  unsigned user_words;
  std::string config_word;
  unsigned rev;
  std::string identification;
};

void PrintTo(const device_case &c, std::ostream *os) { *os << c.type; }

// Makes one case for each entry of FAMILY_TYPES. The modulo lets the family outgrow the two
// tables: a sixth type (k = 5) would take the first configuration word and revision again.
std::vector<device_case> device_cases() {
  std::vector<device_case> cases;
  for (size_t k = 0; k < std::size(FAMILY_TYPES); k++) {
    const family_type &type = FAMILY_TYPES[k];
    unsigned rev = REVISIONS[k % std::size(REVISIONS)];
    char identification[96];
    snprintf(identification, sizeof identification, "Device ID = 0x%04x\nDevice is a %s, Revision code 0x%03x\n",
             identification_word(type, rev), type.name, rev);
    cases.push_back({sim_type_name(type), assembler_processor(type), type.program_words,
                     CONFIG_WORDS[k % std::size(CONFIG_WORDS)], rev, identification});
  }
  return cases;
}

class round_trip : public testing::TestWithParam<device_case> {};

// Runs a simulated tool with the virtual programmer's settings in PIC17SIM. Nothing but the files
// named in those settings links one run to the next.
tool_result run_sim(const std::string &tool, const std::vector<std::string> &args, const std::string &settings) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  return run_tool(sim_tool(tool), args, options);
}

void expect_clean_log(const std::string &path) {
  SCOPED_TRACE(path);
  expect_clean_sim_log(read_file(path));
}

// Each step feeds the next through files in one directory, so a failed tool ends the test with an
// ASSERT, while differences in content are only EXPECTs.
TEST_P(round_trip, programs_reads_and_reprograms_alike) {
  const device_case &c = GetParam();
  std::string missing = missing_programs({"gpasm", "srec_cmp"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  std::string gpasm = find_program("gpasm");
  std::string srec_cmp = find_program("srec_cmp");

  std::string dir = make_temp_dir();
  char last_word[16];
  // The highest word address, handed to the assembler program as LAST_WORD: 0x2000 words give
  // 0x1FFF.
  snprintf(last_word, sizeof last_word, "0x%X", c.user_words - 1);
  tool_options in_dir;
  in_dir.cwd = dir;  // gpasm leaves its listing files beside the output
  tool_result assembled = run_tool(gpasm,
                                   {"-p", c.processor, "-D", std::string("LAST_WORD=") + last_word, "-D",
                                    "CONFIG_WORD=" + c.config_word, "-o", dir + "/program.hex", ROUND_TRIP_SOURCE},
                                   in_dir);
  ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;

  std::string device = "chip=" + dir + "/device.hex,type=" + c.type + ",rev=" + std::to_string(c.rev);
  tool_result programmed =
      run_sim("etchor", {dir + "/program.hex", "1", "0", "CONFIG"}, device + ",log=" + dir + "/etchor.log");
  ASSERT_EQ(programmed.status, 0) << programmed.out;
  expect_clean_log(dir + "/etchor.log");

  // Type and revision are not given here, so the identification checked below has to come from
  // what the etchor run left in the device file.
  tool_result read = run_sim("siphor", {dir + "/read.hex", "1", "0"},
                             "chip=" + dir + "/device.hex,log=" + dir + "/siphor.log");
  ASSERT_EQ(read.status, 0) << read.out;
  EXPECT_NE(read.out.find("Reading device...\n" + c.identification), std::string::npos) << read.out;
  expect_clean_log(dir + "/siphor.log");

  // Holes read as erased on both sides: program memory and the configuration word.
  char memory_end[16];
  // srec_cmp counts bytes and a word takes two, so 0x2000 words end at 0x4000; the end of a fill
  // range is exclusive.
  snprintf(memory_end, sizeof memory_end, "0x%X", 2 * c.user_words);
  std::vector<std::string> compare;
  // Both inputs get the same fills, since either file may leave out erased words that the other
  // spells out. 0x1FC00 to 0x1FC02 are the two bytes of the configuration word, at word address
  // 0xFE00.
  for (const std::string &file : {dir + "/program.hex", dir + "/read.hex"}) {
    std::vector<std::string> input = {file,   "-Intel", "-fill",   "0xFF",   "0",
                                      memory_end, "-fill", "0xFF", "0x1FC00", "0x1FC02"};
    compare.insert(compare.end(), input.begin(), input.end());
  }
  tool_result compared = run_tool(srec_cmp, compare);
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;

  // A different chip file with the same type and revision, so that any difference between the two
  // device files comes from the programming and not from the device chosen.
  std::string fresh = "chip=" + dir + "/fresh.hex,type=" + c.type + ",rev=" + std::to_string(c.rev);
  tool_result reprogrammed = run_sim("etchor", {dir + "/read.hex", "1", "0", "CONFIG"}, fresh);
  ASSERT_EQ(reprogrammed.status, 0) << reprogrammed.out;
  // The whole device files are compared as text, which also covers whatever else the virtual
  // programmer keeps in them.
  EXPECT_EQ(read_file(dir + "/fresh.hex"), read_file(dir + "/device.hex"));
}

INSTANTIATE_TEST_SUITE_P(siphor, round_trip, testing::ValuesIn(device_cases()),
                         [](const testing::TestParamInfo<device_case> &p) {
                           return std::string("pic17c") + p.param.type;
                         });

}  // namespace
