// build/sim/probor end to end: each subcommand against chips made by etchor (used, blank,
// code-protected, of a smaller type), the command lines, the line test on a session.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/host_programs.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

// Runs probor as a separate process against a simulated programmer and compares its output,
// standard error and exit status with expected text. Each test makes a `socket`, whose temporary
// directory holds the chip file and the simulator's log; the PIC17SIM variable hands both to the
// tools. A chip that must hold something is first programmed by an etchor run through the same
// socket, so the settings have to be chosen before that. The table tests then run probor once per
// row, while the line tests keep a session open and answer its prompts key by key.
const std::string READING = "Reading device...\n";
const std::string ID_766 = "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n";
const std::string ID_752 = "Device ID = 0x02a0\nDevice is a PIC17C752, Revision code 0x000\n";
const std::string USAGE =
    "Error - usage is 'probor id lpt_number delay', 'probor blank lpt_number delay',\n"
    "'probor verify filename lpt_number delay [CONFIG]' or 'probor lines lpt_number'\n";

// Twelve words from 0, one at 0x100, and a configuration word that is no code protection;
// `more` records after them.
const unsigned USED_CONFIG = 0xBFE2;
// With the defaults the chip ends up with 13 programmed words, the count the expected reports
// name: 0x1000 to 0x100B at addresses 0 to 11, and 0x0BAD at 0x100. `more` goes in before the
// configuration word, because the end record has to stay last.
std::string used_program(unsigned config = USED_CONFIG, const std::string &more = "") {
  std::vector<unsigned> words;
  for (unsigned a = 0; a < 12; a++) words.push_back(0x1000 + a);
  return word_record(0, words) + word_record(0x100, {0x0BAD}) + more + config_word_records(config) + HEX_EOF;
}

// One device in its chip file, and the files the runs use.
struct socket {
  // Declared first because members are initialised in declaration order: `chip` and `log` are
  // built from it.
  std::string dir = make_temp_dir();
  std::string chip = dir + "/chip.hex";
  std::string log = dir + "/sim.log";
  std::string settings;  // type= of a new device, faults

  // Builds the variable afresh at each call, so a change to `settings` reaches the next process
  // started and none already running. With settings "type=752" the value ends in
  // "/sim.log,type=752".
  std::vector<std::string> env() const {
    std::string value = "PIC17SIM=chip=" + chip + ",log=" + log;
    if (!settings.empty()) value += "," + settings;
    return {value};
  }
  std::string file(const std::string &name, const std::string &text) const {
    write_file_bytes(dir + "/" + name, text);
    return dir + "/" + name;
  }
  tool_result probor(const std::vector<std::string> &args) const {
    tool_options options;
    options.env = env();
    return run_tool(sim_tool("probor"), args, options);
  }
  // etchor programs the chip with CONFIG; a protected configuration gets its two keys.
  void program(const std::string &text, bool protect = false) const {
    std::string hex = file("programmed.hex", text);
    tool_session s(sim_tool("etchor"), {hex, "1", "0", "CONFIG"}, env(), false);
    if (protect) {
      // Each key goes out only after its question has shown. A failed ASSERT here leaves program()
      // alone, not the calling test, which then carries on.
      ASSERT_TRUE(s.wait_for_output("Anything else will abort\n"));
      s.send("P");
      ASSERT_TRUE(s.wait_for_output("Anything else to abort\n"));
      s.send("r");
    }
    s.close_input();
    tool_result r = s.finish();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
};

enum chip_kind { BLANK, USED, PROTECTED, SMALL_USED };

// BLANK leaves the chip file absent, and the simulator then presents an erased device. PROTECTED
// programs configuration 0x0000, for which etchor asks its two questions. SMALL_USED sets the type
// before programming, because program() reads the settings when it starts etchor; the probor run
// that follows finds the same type.
void make_chip(socket &s, chip_kind kind) {
  switch (kind) {
    case BLANK: break;
    case USED: s.program(used_program()); break;
    case PROTECTED: s.program(used_program(0x0000), true); break;
    case SMALL_USED:
      s.settings = "type=752";
      s.program(used_program());
      break;
  }
}

struct report_row {
  const char *name;
  chip_kind chip;
  std::string out;  // after the start-up lines
  int status;
};

// GoogleTest finds this overload through the row's namespace and prints the name in failures,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const report_row &row, std::ostream *os) { *os << row.name; }

class device_report : public testing::TestWithParam<std::tuple<const char *, report_row>> {};

TEST_P(device_report, output_and_status) {
  const char *subcommand = std::get<0>(GetParam());
  const report_row &row = std::get<1>(GetParam());
  socket s;
  make_chip(s, row.chip);
  // Taken after make_chip and before probor runs. A missing chip file counts as empty text, so the
  // last check can treat a blank chip like the others.
  std::string before = file_exists(s.chip) ? read_file(s.chip) : "";
  tool_result r = s.probor({subcommand, "1", "0"});
  EXPECT_EQ(r.out, STARTUP + READING + row.out);
  EXPECT_EQ(without_checksum_lines(r.err), "");
  EXPECT_EQ(r.status, row.status);
  expect_clean_sim_log(read_file(s.log));
  // Reading changes nothing: a blank chip is still never written.
  EXPECT_EQ(file_exists(s.chip) ? read_file(s.chip) : "", before);
}

// Only the first ten of the 13 words are listed. Those at 0x000a, 0x000b and 0x0100 are counted
// but not shown, so a change to used_program can alter the count line and leave the list as it is.
const std::string USED_LIST =
    "The device is not blank: 13 programmed words\n"
    "Address 0x0000: 0x1000\nAddress 0x0001: 0x1001\nAddress 0x0002: 0x1002\nAddress 0x0003: 0x1003\n"
    "Address 0x0004: 0x1004\nAddress 0x0005: 0x1005\nAddress 0x0006: 0x1006\nAddress 0x0007: 0x1007\n"
    "Address 0x0008: 0x1008\nAddress 0x0009: 0x1009\n";

// `id` ends with status 0 whatever state the device is in. The protected chip was programmed with
// 0x0000 yet reads 0x3fa0: bit 5 gives 0x0020, bits 7 to 13 give 0x3f80, and together they make
// 0x3fa0.
const report_row id_rows[] = {
    {"blank", BLANK,
     ID_766 + "Program memory 0x4000 words, addresses 0x0000 to 0x3fff\nConfiguration word 0xffff: not code "
              "protected\nThe device is blank\n",
     0},
    {"used", USED,
     ID_766 + "Program memory 0x4000 words, addresses 0x0000 to 0x3fff\nConfiguration word 0xbfe2: not code "
              "protected\nThe device is not blank: 13 programmed words and the configuration word\n",
     0},
    // Bits 5 and 7 to 13 have no location and stay set.
    {"protected", PROTECTED,
     ID_766 + "Program memory 0x4000 words, addresses 0x0000 to 0x3fff\nConfiguration word 0x3fa0: code "
              "protected\nThe device is not blank: it is code protected\n",
     0},
    {"smaller_type", SMALL_USED,
     ID_752 + "Program memory 0x2000 words, addresses 0x0000 to 0x1fff\nConfiguration word 0xbfe2: not code "
              "protected\nThe device is not blank: 13 programmed words and the configuration word\n",
     0},
};

// `blank` answers through its status: 0 for an erased device, 1 for the others. A protected device
// is reported from its configuration word alone, with no words counted or listed.
const report_row blank_rows[] = {
    {"blank", BLANK, ID_766 + "The device is blank: every program word and the configuration word are erased\n", 0},
    {"used", USED, ID_766 + USED_LIST + "Configuration word 0xbfe2 is programmed\n", 1},
    {"protected", PROTECTED,
     ID_766 + "The device is not blank: configuration word 0x3fa0, code protected (its program memory reads back "
              "scrambled)\n",
     1},
    {"smaller_type", SMALL_USED, ID_752 + USED_LIST + "Configuration word 0xbfe2 is programmed\n", 1},
};

// Names a test by its row alone. Both tables use the same row names, but the prefixes `id` and
// `blank` of the two instantiations keep the full test names apart.
std::string report_name(const testing::TestParamInfo<std::tuple<const char *, report_row>> &info) {
  return std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(id, device_report, testing::Combine(testing::Values("id"), testing::ValuesIn(id_rows)),
                         report_name);
INSTANTIATE_TEST_SUITE_P(blank, device_report,
                         testing::Combine(testing::Values("blank"), testing::ValuesIn(blank_rows)), report_name);

// ---- verify ----

struct verify_row {
  const char *name;
  chip_kind chip;
  std::string file;  // FILE in `out` stands for its path
  // Whether CONFIG is given on the command line. Without it a differing configuration word is
  // mentioned but not counted as a difference.
  bool config;
  std::string out;   // after the start-up lines and "Reading input file...\n"
  std::string err;
  int status;
};

// The range ends at the last address the file gives, here the word at 0x100. FILE is a placeholder
// because the path lies in a temporary directory made at run time.
const std::string COMPARING = "Comparing addresses 0x0000 to 0x0100 with FILE...\n";

// The used program with word 0x100 and words 2 to 12 changed: eleven differences in the
// user area, ten of them listed.
std::string changed_program() {
  // Words 0 and 1 match the chip, and addresses 2 to 12 get 0x2002 to 0x200c. Address 12 is erased
  // on the used chip, so it differs as well and makes the eleventh. The word at 0x100 and the
  // configuration word are the same on both sides.
  std::vector<unsigned> words = {0x1000, 0x1001};
  for (unsigned a = 2; a < 13; a++) words.push_back(0x2000 + a);
  return word_record(0, words) + word_record(0x100, {0x0BAD}) + config_word_records(USED_CONFIG) + HEX_EOF;
}

std::string differences_2_to_11() {
  std::string list;
  for (unsigned a = 2; a < 12; a++) {
    char line[80];
    // The format %4.4x gives four lower-case digits with leading zeros, so address 10 comes out as
    // 0x000a with file 0x200a and device 0x100a. Each line is under 80 characters, so none is cut.
    snprintf(line, sizeof line, "Difference at address 0x%4.4x: file 0x%4.4x, device 0x%4.4x\n", a, 0x2000 + a,
             0x1000 + a);
    list += line;
  }
  return list;
}

// The order of verify's checks shows in where each output stops. A faulty or empty file ends the
// run before the device is read, an address past the device's end stops it after identification,
// and protection stops it once the range is announced. Then the user area is compared, with at
// most ten differences listed, and last the configuration word. On the blank device 12 words from
// 0, one at 0x100 and the configuration word make 14 differences. Status 1 means compared and
// different; the higher numbers mean nothing was compared.
const verify_row verify_rows[] = {
    {"holds_the_file", USED, used_program(), true, READING + ID_766 + COMPARING + "The device holds FILE\n", "", 0},
    {"differences", USED, changed_program(), false,
     READING + ID_766 + COMPARING + differences_2_to_11() + "The device does not hold FILE: 11 differences\n", "", 1},
    // As etchor would program it: a word the file gives erased must read erased.
    {"erased_file_word_compares", USED,
     word_record(0, {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0xFFFF}) + word_record(0x100, {0x0BAD}) + HEX_EOF, false,
     READING + ID_766 + COMPARING +
         "Difference at address 0x0005: file 0xffff, device 0x1005\nDifference at address 0x0006: file 0xffff, device "
         "0x1006\n"
         "Difference at address 0x0007: file 0xffff, device 0x1007\nDifference at address 0x0008: file 0xffff, device "
         "0x1008\n"
         "Difference at address 0x0009: file 0xffff, device 0x1009\nDifference at address 0x000a: file 0xffff, device "
         "0x100a\n"
         "Difference at address 0x000b: file 0xffff, device 0x100b\n"
         "Configuration word not compared (no CONFIG): file 0xffff, device 0xbfe2\n"
         "The device does not hold FILE: 7 differences\n",
     "", 1},
    {"configuration_compared", USED, used_program(0xBFE6), true,
     READING + ID_766 + COMPARING +
         "Difference at the configuration word: file 0xbfe6, device 0xbfe2\nThe device does not hold FILE: 1 "
         "difference\n",
     "", 1},
    {"configuration_not_compared", USED, used_program(0xBFE6), false,
     READING + ID_766 + COMPARING +
         "Configuration word not compared (no CONFIG): file 0xbfe6, device 0xbfe2\nThe device holds FILE\n",
     "", 0},
    {"blank_device", BLANK, used_program(), true,
     READING + ID_766 + COMPARING + "Difference at address 0x0000: file 0x1000, device 0xffff\n" +
         "Difference at address 0x0001: file 0x1001, device 0xffff\n" +
         "Difference at address 0x0002: file 0x1002, device 0xffff\n" +
         "Difference at address 0x0003: file 0x1003, device 0xffff\n" +
         "Difference at address 0x0004: file 0x1004, device 0xffff\n" +
         "Difference at address 0x0005: file 0x1005, device 0xffff\n" +
         "Difference at address 0x0006: file 0x1006, device 0xffff\n" +
         "Difference at address 0x0007: file 0x1007, device 0xffff\n" +
         "Difference at address 0x0008: file 0x1008, device 0xffff\n" +
         "Difference at address 0x0009: file 0x1009, device 0xffff\n" +
         "Difference at the configuration word: file 0xbfe2, device 0xffff\n" +
         "The device does not hold FILE: 14 differences\n",
     "", 1},
    {"code_protected", PROTECTED, used_program(0x0000), true,
     READING + ID_766 + COMPARING +
         "The device is code protected (configuration word 0x3fa0): its program memory reads back scrambled and "
         "cannot be compared with FILE\n",
     "", 12},
    {"beyond_the_device", SMALL_USED, used_program(USED_CONFIG, word_record(0x2000, {0x1234})), false,
     READING + ID_752 + "File input error : Address greater than size of EPROM !\n",
     "Error - the device is a PIC17C752, whose last word address is 0x1fff; the file's is 0x2000\n", 9},
    {"smaller_type_holds_the_file", SMALL_USED, used_program(), true,
     READING + ID_752 + COMPARING + "The device holds FILE\n", "", 0},
    {"empty_file", USED, word_record(0, {0xFFFF}) + HEX_EOF, false,
     "File read but nothing to compare - data file is empty!\n", "", 3},
    {"file_error", USED, ":020000003412B9\n" + HEX_EOF, false, "File input error : A data record checksum is wrong\n",
     "FILE:1: checksum 0xB9, the record's bytes call for 0xB8\n", 6},
};

void PrintTo(const verify_row &row, std::ostream *os) { *os << row.name; }

class verify : public testing::TestWithParam<verify_row> {};

TEST_P(verify, output_and_status) {
  const verify_row &row = GetParam();
  socket s;
  make_chip(s, row.chip);
  std::string before = file_exists(s.chip) ? read_file(s.chip) : "";
  std::string hex = s.file("compared.hex", row.file);
  std::vector<std::string> args = {"verify", hex, "1", "0"};
  // The rows pass the word in lower case and other tests pass it in capitals, so both spellings
  // have to be accepted.
  if (row.config) args.push_back("config");
  tool_result r = s.probor(args);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + replaced(row.out, "FILE", hex));
  EXPECT_EQ(without_checksum_lines(r.err), replaced(row.err, "FILE", hex));
  EXPECT_EQ(r.status, row.status);
  expect_clean_sim_log(read_file(s.log));
  EXPECT_EQ(file_exists(s.chip) ? read_file(s.chip) : "", before);
}

INSTANTIATE_TEST_SUITE_P(probor, verify, testing::ValuesIn(verify_rows),
                         [](const testing::TestParamInfo<verify_row> &p) { return p.param.name; });

// Protection as the assemblers write it (gpasm's p17c756.inc: the reserved bits set, PM2
// clear): etchor asks twice and programs it, and the part then reads as protected, its
// configuration word as the file's.
TEST(ProborVerify, AssemblersProtectionProgramsAndReadsProtected) {
  std::string missing = missing_programs({"gpasm"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  socket s;
  s.settings = "type=756";
  tool_options in_dir;
  in_dir.cwd = s.dir;  // gpasm leaves its listing beside the output
  std::string hex = s.dir + "/protected.hex";
  tool_result assembled = run_tool(find_program("gpasm"), {"-o", hex, PROTECTION_SOURCE}, in_dir);
  ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;
  // Stops here unless the assembled file holds the word the rest relies on. 0x3FA2 has bit 15
  // clear and bits 5 and 7 to 13 set: 0x3F80, 0x0020 and 0x0002 together.
  ASSERT_EQ(hex_words(read_file(hex))[0xFE00], 0x3FA2u) << read_file(hex);

  s.program(read_file(hex), true);
  // The chip can match the file exactly because the bits without a location are already set in it.
  // A file with 0x0000 there reads back differently, as the PROTECTED chip shows with 0x3fa0.
  EXPECT_EQ(hex_words(read_file(s.chip))[0xFE00], 0x3FA2u);
  const std::string id_756 = "Device ID = 0x0020\nDevice is a PIC17C756, Revision code 0x000\n";
  tool_result r = s.probor({"verify", hex, "1", "0", "CONFIG"});
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + READING + id_756 +
                       "Comparing addresses 0x0000 to 0x0001 with " + hex +
                       "...\nThe device is code protected (configuration word 0x3fa2): its program memory reads "
                       "back scrambled and cannot be compared with " + hex + "\n");
  // The same status as the code_protected row: equal configuration words are not enough to say
  // that the device holds the file.
  EXPECT_EQ(r.status, 12);
  r = s.probor({"id", "1", "0"});
  EXPECT_NE(r.out.find("Configuration word 0x3fa2: code protected\n"), std::string::npos) << r.out;
  expect_clean_sim_log(read_file(s.log));
}

// --part: a device of another type is compared with nothing; the part named compares as it
// would without the option.
TEST(ProborVerify, ComparesOnlyThePartExpected) {
  socket s;
  make_chip(s, USED);
  std::string hex = s.file("compared.hex", used_program());
  tool_result r = s.probor({"verify", "--part=pic17c766", hex, "1", "0", "CONFIG"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + READING + ID_766 + replaced(COMPARING, "FILE", hex) +
                       "The device holds " + hex + "\n");
  r = s.probor({"verify", hex, "1", "0", "--part=756A"});
  EXPECT_EQ(r.status, 28);
  // Output ends at the identification: the part is checked before the range is announced, so
  // neither a comparing line nor a difference appears.
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + READING + ID_766);
  EXPECT_EQ(r.err, "Error - the device is a PIC17C766, the job expects a PIC17C756A: nothing was compared\n");
  expect_clean_sim_log(read_file(s.log));
}

TEST(ProborVerify, MissingFileIsReportedOnStandardError) {
  socket s;
  // No chip is made, because the run ends at the file, before any device is read. Output stops at
  // the start-up lines, without "Reading input file...".
  tool_result r = s.probor({"verify", s.dir + "/none.hex", "1", "0"});
  EXPECT_EQ(r.out, STARTUP);
  EXPECT_EQ(r.err, "Cannot access data file : No such file or directory\n" + s.dir +
                       "/none.hex: cannot open: No such file or directory\n");
  EXPECT_EQ(r.status, 2);
}

// ---- lost transfers: the identification cycle first, then the read ----

TEST(ProborRead, LostTransfersEndWithTheReadError) {
  // Each setting is a fault for the simulator, and the output shows where it strikes. If the
  // identification is lost no ID lines appear; with fail=5 the device has been identified and the
  // first program word is the one lost.
  const struct {
    const char *settings;
    std::string out;
  } cases[] = {
      {"fail=1", READING + "Device read error at the identification word\n"},
      {"fail=3", READING + "Device read error at the identification word\n"},
      // Transfer 4, the read's reset, is dropped with the power cycle before it; 5 reads word 0.
      {"fail=5", READING + ID_766 + "Device read error at address 0x0000\n"},
      {"absent", READING + "Device read error at the identification word\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    socket s;
    s.settings = c.settings;
    tool_result r = s.probor({"blank", "1", "0"});
    EXPECT_EQ(r.out, STARTUP + c.out + "Command or data transmission error\n");
    EXPECT_EQ(r.status, 6);
    // The simulator's summary has to show the supply off, so a failed transfer must not leave the
    // device powered.
    EXPECT_NE(read_file(s.log).find("PIC17SIM summary: supply off, "), std::string::npos);
  }
}

// ---- command lines ----

TEST(ProborCommandLine, RefusedBeforeThePortIsTouched) {
  // Refused runs print BANNER where accepted ones print STARTUP. The subcommand's case matters, as
  // `ID` is refused. The test never creates f.hex, which makes no difference because the arguments
  // are checked before the file is opened. "Argument 6" counts the program name as the first.
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{}, BANNER + USAGE, 1},
      {{"ID", "1", "0"}, BANNER + USAGE, 1},
      {{"id", "1"}, BANNER + USAGE, 1},
      {{"blank", "1", "0", "CONFIG"}, BANNER + USAGE, 1},
      {{"lines", "1", "0"}, BANNER + USAGE, 1},
      {{"verify", "f.hex", "1", "0", "CONF"}, BANNER + "Argument 6 must be either the string 'CONFIG' or must be absent\n",
       2},
      {{"id", "4", "0"}, BANNER + "Error - LPT port must be a number from 1 to 3\n", 1},
      {{"id", "1", "-1"}, BANNER + "Error - delay must be a number from 0 to 32767\n", 1},
      // The part is verify's to check; a name that is no type, a text no record takes.
      {{"id", "--part=766", "1", "0"}, BANNER + USAGE, 1},
      {{"verify", "--part=PIC17C", "f.hex", "1", "0"}, BANNER + USAGE, 1},
      {{"blank", "--lot=", "1", "0"}, BANNER + USAGE, 1},
  };
  for (const auto &c : cases) {
    socket s;
    tool_result r = s.probor(c.args);
    std::string shown;
    for (const auto &a : c.args) shown += a + " ";
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
    // The log file appears only once the simulator is acquired, so its absence shows that the
    // arguments were refused earlier.
    EXPECT_FALSE(file_exists(s.log)) << shown << "the virtual programmer was never acquired";
  }
}

// ---- lines ----

const std::string LINES_QUESTION =
    "Line test: each line of the programmer is set in turn and held until a key.\n"
    "The supply and data lines are driven as they are set: take the device out of the socket.\n"
    "Is the socket empty? Type 'y' to go on, anything else stops\n";

// Builds the text of one step. Steps 1 to 6 end with the prompt for the next step, and step 7 with
// the one that ends the test.
std::string step(int n, const std::string &what, int data_in) {
  return "Step " + std::to_string(n) + " of 7 - " + what + "\nData in (status bit 6, pin 10) reads " +
         std::to_string(data_in) + "\n" + (n < 7 ? "Hit a key for the next step\n" : "Hit a key to end the test\n");
}

// Data in reads 0 only in step 6, where a 0 is driven with the drive on. It reads 1 when a 1 is
// driven in step 5, and step 7 shows that releasing the drive brings it back to 1.
const std::string ALL_STEPS =
    step(1, "Vdd on: data bit 3, pin 5 high", 1) + step(2, "Vdd and Vpp on: data bits 3 and 0, pins 5 and 2 high; both stay on to the end", 1) +
    step(3, "Clock high: control bit 0 set, pin 1 low (the port inverts bit 0)", 1) +
    step(4, "Clock low: control bit 0 clear, pin 1 high (the port inverts bit 0)", 1) +
    step(5, "Data out 1 with the drive on: data bits 2 and 1, pins 4 and 3 high", 1) +
    step(6, "Data out 0 with the drive on: data bit 1, pin 3 high, pin 4 low", 0) +
    step(7, "Drive released: data bits 2 and 1 clear, pins 4 and 3 low", 1);

// A key per step, each sent once its step shows; strict checks the supply sequence's waits.
TEST(ProborLines, EveryStepHeldUntilAKey) {
  socket s;
  s.settings = "strict";
  tool_session session(sim_tool("probor"), {"lines", "1"}, s.env(), false);
  ASSERT_TRUE(session.wait_for_output("anything else stops\n"));
  // Answers the question only. The loop then sends seven more keys, the last of which ends the
  // test.
  session.send("y");
  for (int n = 1; n <= 7; n++) {
    ASSERT_TRUE(session.wait_for_output("Step " + std::to_string(n) + " of 7")) << n;
    ASSERT_TRUE(session.wait_for_output(n < 7 ? "for the next step\n" : "to end the test\n")) << n;
    // Held: nothing more comes before the key.
    EXPECT_EQ(session.output().find("Step " + std::to_string(n + 1) + " of 7"), std::string::npos);
    session.send(" ");
  }
  tool_result r = session.finish();
  EXPECT_EQ(r.out, STARTUP + LINES_QUESTION + ALL_STEPS + "Line test done: every line low, the supply off\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  expect_clean_sim_log(read_file(s.log));
}

TEST(ProborLines, RefusedWithoutTheAnswer) {
  const struct {
    const char *name;
    std::string keys;
    std::string err;
  } cases[] = {
      {"another key", "n", ""},
      {"end of input", "", "No key could be read (end of input): the run was not confirmed and no line was set\n"},
  };
  for (const auto &c : cases) {
    socket s;
    tool_session session(sim_tool("probor"), {"lines", "1"}, s.env(), false);
    ASSERT_TRUE(session.wait_for_output("anything else stops\n")) << c.name;
    // In the second case this sends nothing, so closing the input right after gives the tool an
    // end of input in place of a key.
    session.send(c.keys);
    session.close_input();
    tool_result r = session.finish();
    EXPECT_EQ(r.out, STARTUP + LINES_QUESTION) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 4) << c.name;
    EXPECT_NE(read_file(s.log).find(ONLY_SAFE_START), std::string::npos) << c.name << ": no line was set";
  }
}

// Whether the input ends or a signal comes while Vpp is on, the supply goes off.
TEST(ProborLines, SupplyOffWhenStoppedWithVppOn) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "end of input");
    socket s;
    tool_session session(sim_tool("probor"), {"lines", "1"}, s.env(), false);
    ASSERT_TRUE(session.wait_for_output("anything else stops\n"));
    // The y starts the test at step 1 and the k moves it to step 2, where Vdd and Vpp are both on.
    // Waiting for that step's prompt makes the stop arrive while the tool is holding there.
    session.send("yk");
    ASSERT_TRUE(session.wait_for_output("Step 2 of 7"));
    ASSERT_TRUE(session.wait_for_output("for the next step\n"));
    if (by_signal) session.send_signal(SIGTERM);
    else session.close_input();
    tool_result r = session.finish();
    if (by_signal) {
      // The process has to end by the signal itself and not by an ordinary exit, so that whoever
      // started it can see what stopped it.
      EXPECT_EQ(r.signal, SIGTERM);
    } else {
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.err, "No key could be read (end of input): the line test stopped at step 2, every line low\n");
    }
    expect_clean_sim_log(read_file(s.log));
  }
}

}  // namespace
