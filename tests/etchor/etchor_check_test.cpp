// build/sim/etchor end to end on chips etchor made before: the check of the device against the
// file before the first pulse, the words it leaves out, and what it refuses untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/etchor/etchor_run.h"
#include "tests/sim/vcd_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/terminal_progress.h"

namespace {

const std::string HOLDS = "The device already holds the file: nothing to program, verifying it\n";
const std::string CONFLICTS_TAIL =
    " the file cannot be programmed over (a programmed bit stays programmed): nothing was programmed\n";

// How many times the device decoded a command (its `command` values that begin with `prefix`).
unsigned long decoded(const std::string &vcd_path, const std::string &prefix) {
  unsigned long n = 0;
  const vcd_dump dump = read_vcd(read_file(vcd_path));
  for (const vcd_change &c : dump.of("command"))
    if (c.value.rfind(prefix, 0) == 0) n++;
  return n;
}

struct etchor_call {
  std::string file;
  bool config;
  std::vector<std::string> options;
};

struct check_row {
  const char *name;
  etchor_call made_by;  // the run that made the chip
  etchor_call run;
  int status;
  std::string out;  // after the start-up lines and the file's read; "" not compared
  std::string err;
  bool chip_unchanged;
};

void PrintTo(const check_row &row, std::ostream *os) { *os << row.name; }

const std::string THREE_CONFIGURED = three_words(0xBFE2);
const std::string PROTECTED = three_words(0x0000);

const check_row check_rows[] = {
    {"holds the file with its configuration", {THREE_CONFIGURED, true, {}}, {THREE_CONFIGURED, true, {}}, 0,
     programming_to(2) + VERIFYING + "Device programmed correctly\n", ID + HOLDS, true},
    {"holds the program, the configuration not asked for", {THREE_CONFIGURED, true, {}},
     {THREE_CONFIGURED, false, {}}, 0, programming_to(2) + VERIFYING + "Device programmed correctly\n", ID + HOLDS,
     true},
    {"holds the program, the configuration still to program", {THREE_CONFIGURED, false, {}},
     {THREE_CONFIGURED, true, {}}, 0,
     programming_to(2) + PROGRAMMING + VERIFYING + CONFIGURING + "Device programmed correctly\n", ID, false},
    {"a program that goes on from the one it holds", {three_words(), false, {}},
     {words_at(0, {0x1234, 0x5A5A, 0x0F0F, 0x0001, 0x0002}), false, {}}, 0,
     programming_to(4) + PROGRAMMING + VERIFYING + "Device programmed correctly\n", ID, false},
    {"another program", {three_words(), false, {}}, {words_at(0, {0x1235, 0x5A5A, 0x0F0E, 0x0001}), false, {}},
     21, programming_to(3),
     ID + "Conflict at address 0x0000: device 0x1234, file 0x1235\n"
          "The device holds 1 word" + CONFLICTS_TAIL,
     true},
    // Only the first ten are listed; the configuration word counts as one of them.
    {"another program, more than ten words and the configuration",
     {words_at(0, std::vector<unsigned>(12, 0x0000), 0xBFE2), true, {}},
     {words_at(0, std::vector<unsigned>(12, 0x8000), 0xFFFF), true, {}}, 21, programming_to(11),
     [] {
       std::string lines = ID;
       for (unsigned a = 0; a < 10; a++)
         lines += "Conflict at address 0x000" + std::string(1, "0123456789"[a]) + ": device 0x0000, file 0x8000\n";
       return lines + "The device holds 13 words" + CONFLICTS_TAIL;
     }(),
     true},
    // A used part whose program lies beyond the file's last word: the whole part is checked.
    {"another program above the file's last word", {words_at(0x1000, {0x0123, 0x0456}), false, {}},
     {three_words(), false, {}}, 21, programming_to(2),
     ID + "Conflict at address 0x1000: device 0x0123, file 0xffff\n"
          "Conflict at address 0x1001: device 0x0456, file 0xffff\n"
          "The device holds 2 words" + CONFLICTS_TAIL,
     true},
    {"protected", {PROTECTED, true, {"--protect=0x0000"}}, {PROTECTED, true, {"--protect=0x0000"}}, 22,
     programming_to(2),
     "Code protection confirmed by --protect=0x0000\n" + ID +
         "The device is code protected (configuration word 0x3fa0): its program memory reads back scrambled and "
         "cannot be checked or programmed; nothing was programmed\n",
     true},
    // Forced, the words are pulsed as without the check; a protected device takes none of
    // them and reads each back scrambled.
    {"protected, forced", {PROTECTED, true, {"--protect=0x0000"}}, {three_words(), false, {"--force"}}, 2, "", ID,
     true},
};

class EtchorCheck : public testing::TestWithParam<check_row> {};

TEST_P(EtchorCheck, OnAChipEtchorMade) {
  const check_row &row = GetParam();
  bench b;
  tool_result made = b.run(row.made_by.file, "", row.made_by.config, "", row.made_by.options);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string chip_before = read_file(b.chip);
  const std::string vcd = b.dir + "/run.vcd";

  tool_result r = b.run(row.run.file, "vcd=" + vcd, row.run.config, "", row.run.options);
  EXPECT_EQ(r.status, row.status) << r.out;
  if (!row.out.empty()) {
    EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + row.out);
  }
  EXPECT_EQ(without_checksum_lines(r.err), row.err);
  if (row.chip_unchanged) {
    EXPECT_EQ(read_file(b.chip), chip_before);
  }
  // Refused or only verified, the device got no pulse.
  if (row.status != 0 || row.err.find(HOLDS) != std::string::npos) {
    EXPECT_EQ(decoded(vcd, "begin_programming") > 0, row.run.options == std::vector<std::string>{"--force"});
  }
  expect_clean_log(b);
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorCheck, testing::ValuesIn(check_rows), case_name<check_row>);

// A blank device and a file of two words 64 apart: only they are loaded, pulsed and read
// back, the pointer crossing the gap with a load address; the progress counts them.
TEST(EtchorCheck, WordsErasedOnBothSidesAreLeftOut) {
  bench b;
  const std::string vcd = b.dir + "/run.vcd";
  write_file_bytes(b.hex, word_record(0, {0x1234}) + word_record(0x40, {0x4321}) + HEX_EOF);
  tool_session s(sim_tool("etchor"), {b.hex, "1", "0"}, b.env("vcd=" + vcd), true);
  tool_result r = s.finish();
  EXPECT_EQ(r.status, 0) << r.out;
  terminal_progress p = split_progress(r.out);
  EXPECT_EQ(without_checksum_lines(without_carriage_returns(p.rest)), STARTUP + "Reading input file...\n" + ID +
                                                                           programming_to(0x40) + PROGRAMMING + VERIFYING + "Device programmed correctly\n");
  const std::vector<std::string> totals = {"checking: 1 of 16384 words", "programming: 1 of 2 words",
                                           "verifying: 1 of 2 words"};
  for (const std::string &total : totals) {
    bool drawn = false;
    for (const std::string &draw : p.draws) drawn |= draw.rfind(total, 0) == 0;
    EXPECT_TRUE(drawn) << total << " in " << r.out;
  }
  EXPECT_EQ(decoded(vcd, "load_data="), 2u);
  EXPECT_EQ(decoded(vcd, "begin_programming"), 2u * 4);
  // The identification, the check's 16384 words and 16 locations, each trial pulse's
  // read-back, the verify's two.
  EXPECT_EQ(decoded(vcd, "read_data="), 1u + 16384 + 16 + 2 + 2);
  // The identification's and the configuration's addresses, and the gap once in each pass.
  EXPECT_EQ(decoded(vcd, "load_address="), 2u + 2);
  auto chip = hex_words(read_file(b.chip));
  EXPECT_EQ(chip[0], 0x1234u);
  EXPECT_EQ(chip[0x40], 0x4321u);
  EXPECT_EQ(chip.count(1), 0u);
  expect_clean_log(b);
}

// The checksum etchor says the device will read once programmed, against the one siphor then
// reads: the configuration word is the device's as the check found it (not programmed
// without CONFIG), or the file's programmed over it.
TEST(EtchorCheck, PredictedChecksumIsTheOneTheDeviceReads) {
  const struct {
    const char *name;
    etchor_call made_by;  // nothing when its file is empty: a blank part
    etchor_call run;
  } cases[] = {
      {"configured part, CONFIG not given", {THREE_CONFIGURED, true, {}},
       {words_at(0, {0x1234, 0x5A5A, 0x0F0F, 0x0001}), false, {}}},
      {"blank part, CONFIG not given", {"", false, {}}, {THREE_CONFIGURED, false, {}}},
      {"configured part, CONFIG clearing one more bit", {THREE_CONFIGURED, true, {}},
       {words_at(0, {0x1234, 0x5A5A, 0x0F0F}, 0xBFE0), true, {}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bench b;
    if (!c.made_by.file.empty()) {
      ASSERT_EQ(b.run(c.made_by.file, "", c.made_by.config).status, 0);
    }
    tool_result r = b.run(c.run.file, "", c.run.config, "", c.run.options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    tool_options options;
    options.env = b.env("");
    tool_result read = run_tool(sim_tool("siphor"), {b.dir + "/back.hex", "1", "0"}, options);
    ASSERT_EQ(read.status, 0) << read.out;
    // The device's checksum line is the file's line's form: only the value is compared.
    auto value_after = [](const std::string &text, const std::string &start) {
      size_t at = text.find(start);
      return at == std::string::npos ? std::string("none") : text.substr(at + start.size(), 6);
    };
    std::string predicted = value_after(r.err, "Checksum the device will read once programmed: ");
    if (predicted == "none") predicted = value_after(r.err, "Checksum of " + b.hex + ": ");
    EXPECT_EQ(predicted, value_after(read.err, "Checksum of the device: ")) << r.err << read.err;
  }
}

}  // namespace
