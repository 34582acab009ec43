// build/sim/siphor from its command line to its exit status: console output, file, and what
// the virtual programmer saw.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/checksum_lines.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_log.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

const std::string reading = "Reading device...\n";
// What siphor prints when the read fails: the identification word is still 0, yet the report comes
// out before the error line.
const std::string unknown_device = "Device ID = 0x0000\nDevice is of unknown type Revision code 0x000\n";
// Type code 1 in the bits above the low five, and revision 3: 1 << 5 plus 3 is 0x0023.
const std::string pic17c756_rev3 = "Device ID = 0x0023\nDevice is a PIC17C756, Revision code 0x003\n";
const std::string read_correctly = "Device Read correctly, writing file...\n";
const std::string transmission_error = "Command or data transmission error\n";

// One user word and a configuration word, as the virtual programmer keeps a device.
const std::string chip_contents =
    ":020000040000FA\n:020000003412B8\n:020000040001F9\n:02FC0000FEFF05\n:00000001FF\n";

struct run {
  tool_result result;
  std::string log;
};

// Runs siphor on a device of type 756, revision 3 (the chip file when given), with the
// virtual programmer's log, and collects that log.
run run_siphor(const std::vector<std::string> &args, const std::string &settings, const std::string &dir) {
  std::string log_path = dir + "/sim.log";
  // The caller's settings go after these defaults, separated by a comma, so a test names only what
  // it adds, such as a chip file or a failing transfer.
  std::string all = "type=756,rev=3,log=" + log_path;
  if (!settings.empty()) all += "," + settings;
  tool_options options;
  options.env = {"PIC17SIM=" + all};
  // The log is read only after run_tool has returned the tool's result, so it covers the run up to
  // its exit.
  run r{run_tool(sim_tool("siphor"), args, options), ""};
  r.log = read_file(log_path);
  return r;
}

void expect_clean_log(const std::string &log) { expect_clean_sim_log(log); }

struct start_up_case {
  const char *name;
  std::vector<std::string> args;  // the file name, if any, is replaced by one in the test's directory
  std::string message;
  int status;
};

void PrintTo(const start_up_case &c, std::ostream *os) { *os << c.name; }

// Each mistake has its own exit status. The usage case stops at two arguments, before the port is
// looked at, and the port case has valid arguments otherwise.
const start_up_case start_up_cases[] = {
    {"too_few_words", {"FILE", "1"}, "Error - usage is 'siphor filename lpt_number delay [ALL]'\n", 1},
    {"wrong_keyword", {"FILE", "1", "0", "ALLX"}, "Argument 5 must be either the string 'ALL' or must be absent\n", 2},
    {"no_such_port", {"FILE", "2", "0"}, "Er, Don't think you *have* a port 2\n", 3},
};

class start_up_table : public testing::TestWithParam<start_up_case> {};

// Compares the complete console output, so the banner followed directly by the message also shows
// that no read was announced. The output file must not exist afterwards.
TEST_P(start_up_table, ends_before_reading) {
  const start_up_case &c = GetParam();
  std::string dir = make_temp_dir();
  // The parameter is const and shared by the table, so the file name is put into a copy.
  std::vector<std::string> args = c.args;
  args[0] = dir + "/out.hex";
  run r = run_siphor(args, "", dir);
  EXPECT_EQ(r.result.out, BANNER + c.message);
  EXPECT_EQ(r.result.err, "");
  EXPECT_EQ(r.result.status, c.status);
  EXPECT_FALSE(file_exists(dir + "/out.hex"));
}

INSTANTIATE_TEST_SUITE_P(siphor, start_up_table, testing::ValuesIn(start_up_cases),
                         [](const testing::TestParamInfo<start_up_case> &p) { return p.param.name; });

// Transfers towards the device, from 1: reset 1; then per user word its read and its
// increment; the configuration area is addressed at 32770 and 32771, its word k incremented
// at 32773 + 2k, and the identification location addressed at 32804 and 32805.
struct read_failure_case {
  // settings picks the failure and error_line is where siphor must say it happened. A failure in
  // the user area ends with status 6, one from the configuration area's address onwards with 250.
  const char *name;
  std::string settings;
  std::string error_line;
  int status;
};

void PrintTo(const read_failure_case &c, std::ostream *os) { *os << c.name; }

// The failing numbers follow from the count above: the increment after user word 0x3FFF is
// transfer 3 + 2 * 16383 = 32769, and the read of user word 2 is 2 + 2 * 2 = 6. An absent
// programmer is reported just like a failed reset, since the first transfer fails in both.
const read_failure_case read_failure_cases[] = {
    {"reset", "fail=1", "Device read error at address 0x0000\n", 6},
    {"no_programmer", "absent", "Device read error at address 0x0000\n", 6},
    {"increment_after_user_word_1", "fail=5", "Device read error at address 0x0001\n", 6},
    {"increment_after_last_user_word", "fail=32769", "Device read error at address 0x3fff\n", 6},
    {"configuration_area_address", "fail=32770", "Device read error at config address 0x4000\n", 250},
    {"increment_after_config_word_0", "fail=32773", "Device read error at config address 0x0000\n", 250},
    {"increment_after_config_word_15", "fail=32803", "Device read error at config address 0x000f\n", 250},
    {"identification_address", "fail=32805", "Device read error at config address 0x0010\n", 250},
    {"read_of_user_word_2", "fail=6", "Device read error at address 0x0002\n", 6},
    {"read_of_identification_word", "fail=32806", "Device read error at config address 0x0010\n", 250},
};

class read_failure_table : public testing::TestWithParam<read_failure_case> {};

TEST_P(read_failure_table, reports_and_leaves_the_file_alone) {
  const read_failure_case &c = GetParam();
  std::string dir = make_temp_dir();
  std::string out = dir + "/out.hex";
  // Content that siphor would never write, so a file truncated or rewritten before the read
  // succeeded is noticed.
  write_file_bytes(out, "not to be touched\n");
  run r = run_siphor({out, "1", "0"}, c.settings, dir);
  // The unknown device is expected even for failures late in the read, because the identification
  // word is read last.
  EXPECT_EQ(r.result.out, STARTUP + reading + unknown_device + c.error_line + transmission_error);
  EXPECT_EQ(r.result.err, "");
  EXPECT_EQ(r.result.status, c.status);
  EXPECT_EQ(read_file(out), "not to be touched\n");
  expect_clean_log(r.log);
}

INSTANTIATE_TEST_SUITE_P(siphor, read_failure_table, testing::ValuesIn(read_failure_cases),
                         [](const testing::TestParamInfo<read_failure_case> &p) { return p.param.name; });

TEST(siphor, writes_the_device_as_crlf_hex) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/chip.hex", chip_contents);
  std::string out = dir + "/out.hex";
  // The expected file is only 81 bytes long, so any of the old 5000 left behind it would break the
  // comparison below.
  write_file_bytes(out, std::string(5000, 'x'));  // truncated, not overwritten in place
  run r = run_siphor({out, "1", "0"}, "chip=" + dir + "/chip.hex", dir);
  EXPECT_EQ(r.result.out, STARTUP + reading + pic17c756_rev3 + read_correctly + "File written correctly.\n");
  EXPECT_EQ(without_checksum_lines(r.result.err), "");
  EXPECT_EQ(r.result.status, 0);
  EXPECT_EQ(read_file(out),
            ":020000040000FA\r\n:020000003412B8\r\n:020000040001F9\r\n:02FC0000FEFF05\r\n:00000001FF\r\n");
  expect_clean_log(r.log);
}

// 2053 is one upper address line, 16384 / 8 = 2048 records of eight words, another upper address
// line, two records for the 16 configuration words and the end line. The keyword is passed in
// lower case, which must work as ALL does.
TEST(siphor, erased_device_with_all_gives_2053_lines) {
  std::string dir = make_temp_dir();
  std::string out = dir + "/out.hex";
  run r = run_siphor({out, "1", "0", "all"}, "", dir);
  EXPECT_EQ(r.result.status, 0);
  std::string file = read_file(out);
  size_t lines = 0;
  // Steps over both characters of each pair found, so the search moves on and every line end
  // counts once.
  for (size_t at = 0; (at = file.find("\r\n", at)) != std::string::npos; at += 2) lines++;
  EXPECT_EQ(lines, 2053u);
  // The first newline must belong to the first CR LF pair; a bare one before it would be found
  // earlier.
  EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);
  EXPECT_EQ(file.substr(0, 17), ":020000040000FA\r\n");
  EXPECT_EQ(file.substr(file.size() - 13), ":00000001FF\r\n");
  EXPECT_NE(file.find(":020000040001F9\r\n:10FC0000FFFF"), std::string::npos);
}

// The blank note comes after the report, on standard error, only when every program word
// (the last one too) and the configuration word read erased; the rest of the run is as ever.
TEST(siphor, says_when_the_device_is_blank) {
  // Each device that is not blank differs from an erased one in a single bit: 0xFFEF lacks bit 4
  // of the configuration word, 0xFFFE lacks bit 0 of the last program word. A check that stopped
  // one word short, or ignored the configuration word, would call one of them blank.
  const struct {
    const char *name;
    std::string chip;  // "" for a new device
    bool blank;
  } cases[] = {
      {"new device", "", true},
      {"configuration word only", config_word_records(0xFFEF) + HEX_EOF, false},
      {"last program word only", word_record(0x3FFF, {0xFFFE}) + HEX_EOF, false},
  };
  for (const auto &c : cases) {
    std::string dir = make_temp_dir();
    std::string settings;
    if (!c.chip.empty()) {
      write_file_bytes(dir + "/chip.hex", c.chip);
      settings = "chip=" + dir + "/chip.hex";
    }
    run r = run_siphor({dir + "/out.hex", "1", "0"}, settings, dir);
    // Standard output is the same in all three cases; only standard error may tell a blank device
    // from the others.
    EXPECT_EQ(r.result.out, STARTUP + reading + pic17c756_rev3 + read_correctly + "File written correctly.\n")
        << c.name;
    EXPECT_EQ(without_checksum_lines(r.result.err),
              c.blank ? "the device is blank: every program word and the configuration word are erased\n" : "")
        << c.name;
    EXPECT_EQ(r.result.status, 0) << c.name;
  }
}

// A known type's copy ends with its program memory, ALL or not: a real 8K part answers the
// words above 0x1FFF with undefined data, which would not program back. etchor then takes the
// copy for the same part.
TEST(siphor, writes_no_word_beyond_the_types_memory) {
  // last_word is the highest address the type has: 0x1FFF for 8K words, 0x3FFF for 16K. The note
  // is expected only where siphor drops words, so the 16K part has none.
  const struct {
    const char *type;
    unsigned last_word;
    std::string id;
    std::string note;
  } cases[] = {
      {"752", 0x1FFF, "Device ID = 0x02a0\nDevice is a PIC17C752, Revision code 0x000\n",
       "the words above 0x1fff are not memory on a PIC17C752: left out of the file\n"},
      {"766", 0x3FFF, "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    std::string dir = make_temp_dir();
    tool_options options;
    // Both tools get the same chip file, so siphor reads the device that etchor has just
    // programmed, and the copy is later programmed back into it.
    options.env = {"PIC17SIM=type=" + std::string(c.type) + ",chip=" + dir + "/chip.hex,log=" + dir + "/sim.log"};
    // The first and the last word of the memory are programmed, so a copy cut one word early would
    // lose 0x5678.
    write_file_bytes(dir + "/program.hex",
                     word_record(0, {0x1234}) + word_record(c.last_word, {0x5678}) + config_word_records(0xBFE2) +
                         HEX_EOF);
    tool_result r = run_tool(sim_tool("etchor"), {dir + "/program.hex", "1", "0", "CONFIG"}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char *all : {"", "ALL"}) {
      SCOPED_TRACE(all);
      std::vector<std::string> args = {dir + "/copy.hex", "1", "0"};
      // The empty string stands for a run without the keyword, and must not reach siphor as a
      // fourth argument.
      if (*all != '\0') args.push_back(all);
      r = run_tool(sim_tool("siphor"), args, options);
      EXPECT_EQ(r.out, STARTUP + reading + c.id + read_correctly + "File written correctly.\n");
      EXPECT_EQ(without_checksum_lines(r.err), c.note);
      EXPECT_EQ(r.status, 0);
      std::map<unsigned, unsigned> words = hex_words(read_file(dir + "/copy.hex"));
      // lower_bound finds the first word at or above 0x4000, which has to be the configuration
      // word at 0xFE00. The entry just before it must then be the type's last word: on a 752 that
      // rules out anything from 0x2000 to 0x3FFF.
      EXPECT_EQ(words.lower_bound(0x4000)->first, 0xFE00u) << "nothing between the memory and the configuration";
      EXPECT_EQ(std::prev(words.lower_bound(0x4000))->first, c.last_word);
      // ALL: every word of the memory, erased ones too.
      if (*all != '\0') {
        // Addresses start at 0, so a count of last_word + 1 distinct words up to last_word means
        // there are no gaps: 8192 for 0x1FFF.
        EXPECT_EQ(std::distance(words.begin(), words.lower_bound(0x4000)), static_cast<long>(c.last_word) + 1);
      }
      // operator[] adds a missing address to the map, so this lookup comes after the checks on
      // which addresses are present.
      EXPECT_EQ(words[c.last_word], 0x5678u);

      r = run_tool(sim_tool("etchor"), {dir + "/copy.hex", "1", "0", "CONFIG"}, options);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    expect_clean_log(read_file(dir + "/sim.log"));
  }
}

struct file_failure_case {
  const char *name;
  std::string file;  // "DIR/" stands for the test's directory
  std::string console;  // after the start-up
  std::string error_output;
  int status;
};

void PrintTo(const file_failure_case &c, std::ostream *os) { *os << c.name; }

// The first case never gets as far as the reading line. /dev/full can be opened but refuses every
// write for lack of space, so that failure shows only after a complete read, and with a different
// status.
const file_failure_case file_failure_cases[] = {
    // Found before the device is powered: no read is lost.
    {"cannot_create", "DIR/missing/out.hex", "", "Cannot create data file : No such file or directory\n", 2},
    {"disk_full", "/dev/full", reading + pic17c756_rev3 + read_correctly + "File output error : File write error\n",
     "Cannot write data file : No space left on device\n", 11},
};

class file_failure_table : public testing::TestWithParam<file_failure_case> {};

TEST_P(file_failure_table, reported_with_its_status) {
  const file_failure_case &c = GetParam();
  std::string dir = make_temp_dir();
  // rfind from position 0 matches only at the start of the name. Dropping three characters keeps
  // the slash: DIR/missing/out.hex becomes the directory followed by /missing/out.hex, whose
  // parent does not exist.
  std::string file = c.file.rfind("DIR/", 0) == 0 ? dir + c.file.substr(3) : c.file;
  run r = run_siphor({file, "1", "0"}, "", dir);
  EXPECT_EQ(r.result.out, STARTUP + c.console);
  EXPECT_EQ(without_checksum_lines(r.result.err), c.error_output);
  EXPECT_EQ(r.result.status, c.status);
  expect_clean_log(r.log);
}

INSTANTIATE_TEST_SUITE_P(siphor, file_failure_table, testing::ValuesIn(file_failure_cases),
                         [](const testing::TestParamInfo<file_failure_case> &p) { return p.param.name; });

// The configuration word read decides whether the file's program memory is the program or
// what a code-protected device sends instead; only the warning on standard error tells.
struct protection_case {
  // config_word is programmed into the chip file, settings can add a failure, and warns says
  // whether siphor must print the warning.
  const char *name;
  unsigned config_word;
  std::string settings;
  int status;
  bool warns;
};

void PrintTo(const protection_case &c, std::ostream *os) { *os << c.name; }

// The two protected words have bits 15, 6 and 4 clear. 0x7FFF clears only bit 15 and 0xFFEF only
// bit 4, and neither may warn. In the last case the device is protected, but the read stops at
// transfer 32770, before the configuration word, so there is nothing to warn about.
const protection_case protection_cases[] = {
    {"protected_as_gpasm_writes_it", 0x7FAF, "", 0, true},
    {"protected_as_etchor_leaves_it", 0x3FA0, "", 0, true},
    {"only_location_15_programmed", 0x7FFF, "", 0, false},
    {"microcontroller", 0xFFEF, "", 0, false},
    {"unprogrammed", 0xFFFF, "", 0, false},
    {"configuration_not_read", 0x7FAF, "fail=32770", 250, false},
};

class protection_table : public testing::TestWithParam<protection_case> {};

TEST_P(protection_table, warns_only_of_a_scrambled_read) {
  const protection_case &c = GetParam();
  std::string dir = make_temp_dir();
  std::string chip = dir + "/chip.hex", out = dir + "/out.hex";
  write_file_bytes(chip, word_record(0, {0x1234}) + config_word_records(c.config_word) + HEX_EOF);
  std::string settings = "chip=" + chip;
  if (!c.settings.empty()) settings += "," + c.settings;
  run r = run_siphor({out, "1", "0"}, settings, dir);
  EXPECT_EQ(r.result.status, c.status);
  // A failed read writes no file, so the console text and the stored word are checked only for
  // status 0.
  if (c.status == 0) {
    EXPECT_EQ(r.result.out, STARTUP + reading + pic17c756_rev3 + read_correctly + "File written correctly.\n");
    // Word 0 was programmed as 0x1234; it must come back changed exactly when a warning is due,
    // which ties the warning to what the device really sent.
    EXPECT_EQ(hex_words(read_file(out))[0] != 0x1234u, c.warns) << "the word as the file holds it";
  }
  char warning[256];
  snprintf(warning, sizeof warning,
           "Warning - configuration word 0x%4.4x implies code protection: the device reads its program\n"
           "memory back scrambled, so the program memory in %s is not the program it holds\n",
           c.config_word, out.c_str());
  // Compares all of standard error apart from the checksum lines, so an unexpected warning fails
  // the case just as a missing one does.
  EXPECT_EQ(without_checksum_lines(r.result.err), c.warns ? warning : "");
  expect_clean_log(r.log);
}

INSTANTIATE_TEST_SUITE_P(siphor, protection_table, testing::ValuesIn(protection_cases),
                         [](const testing::TestParamInfo<protection_case> &p) { return p.param.name; });

}  // namespace
