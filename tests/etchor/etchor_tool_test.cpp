// build/sim/etchor end to end: exact console output, exit status, the dialogue, and what the
// virtual programmer's chip file and log hold afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/etchor/etchor_run.h"
#include "tests/support/checksum_lines.h"
#include "tests/support/case_name.h"
#include "tests/support/hex_reader_cases.h"
#include "tests/support/terminal_progress.h"

namespace {

// PM2, PM1 and PM0 all programmed: the protected microcontroller mode.
bool implies_protection(unsigned config_word) { return (config_word & 0x8050) == 0; }

struct driver_row {
  const char *name;
  std::string file;
  bool config;
  std::string settings;
  std::string out;  // after the start-up lines
  int status;
  std::string err;
};


const std::string IDENTIFICATION_LOST =
    "The device could not be identified (its identification read lost a command): nothing was programmed\n";
const std::string IDENTIFICATION_LOST_OUT =
    "Program error at address 0x0000\nData value 0x1234, PIC17C766 data value 0x0000\n"
    "Command or data transmission error\n";

const driver_row rows[] = {
    {"success without CONFIG", three_words(0xBFE2), false, "",
     "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING +
         "Device programmed correctly\n",
     0, ID},
    {"success with CONFIG", three_words(0xBFE2), true, "",
     "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING + CONFIGURING +
         "Device programmed correctly\n",
     0, ID},
    {"nothing to program although a configuration word is given",
     word_record(0, {0xFFFF}) + config_word_records(0xFFFE) + HEX_EOF, true, "",
     "Reading input file...\nFile read but nothing to program - data file is empty!\n", 3, ""},
    {"word 0 alone is programmed", word_record(0, {0x00FF}) + HEX_EOF, false, "",
     "Reading input file...\n" + programming_to(0) + PROGRAMMING + VERIFYING +
         "Device programmed correctly\n",
     0, ID},
    {"configuration refused", three_words(0x7FFF), true, "",
     "Reading input file...\nWarning - Configuration values NOT VALID !\nDevice will not be programmed\n", 4, ""},
    // Unidentified, the part could be of a type too small for the file, or no part: nothing
    // is programmed on a guess (on a PIC17C752 a 16K file would program word 0 and fail).
    {"identification read lost", three_words(), false, "fail=" + std::to_string(ID_READ),
     "Reading input file...\n" + IDENTIFICATION_LOST_OUT, 6, IDENTIFICATION_LOST},
    {"identification's address lost on a part too small for the file",
     word_record(0, {0x1234}) + word_record(0x3000, {0x1111}) + HEX_EOF, false, "type=752,fail=1",
     "Reading input file...\n" + IDENTIFICATION_LOST_OUT, 6, IDENTIFICATION_LOST},
    // A reset that starts a power cycle, as the check's read's (transfer ID_READ + 1) and the
    // programming pass's, cannot be lost: the virtual programmer drops a fault due at the
    // first transfer of a later power cycle.
    {"check read of word 1 lost", three_words(), false, "fail=" + std::to_string(ID_READ + 4),
     "Reading input file...\n" + programming_to(2) +
         "Program error at address 0x0001\nData value 0x5a5a, PIC17C766 data value 0xffff\n"
         "Command or data transmission error\n",
     6, ID + "The device could not be read to check it against the file: nothing was programmed\n"},
    {"check read of the configuration word lost", three_words(), false,
     "fail=" + std::to_string(ID_READ + 1 + 2 * DEVICE_WORDS + 3),
     "Reading input file...\n" + programming_to(2) +
         "Configuration data error at address 0x0000\nData value 0xffff, PIC17C766 data value 0xffff\n"
         "Command or data transmission error\n",
     6, ID + "The device could not be read to check it against the file: nothing was programmed\n"},
    {"transmission error loading the first word", three_words(), false,
     "fail=" + std::to_string(programming_reset() + 1),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING +
         "Program error at address 0x0000\nData value 0x1234, PIC17C766 data value 0x0000\n"
         "Command or data transmission error\n",
     6, ID},
    // Words 0 to 0x3FFE are erased in the file and on the device: the pointer goes to 0x3FFF
    // with one load address, and the word takes its load, pulses and increment.
    // A lost read command is the link's fault, never a bad part: word 1's read-back in the
    // programming pass and its read in the verify pass, each stopped before its data.
    {"read-back of word 1 lost while programming", three_words(), false,
     "fail=" + std::to_string(programming_reset() + 11 + 4),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING +
         "Program error at address 0x0001\nData value 0x5a5a, PIC17C766 data value 0x1234\n"
         "Command or data transmission error\n",
     6, ID},
    {"verify read of word 1 lost", three_words(), false, "fail=" + std::to_string(verify_reset(3) + 3),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING +
         "Program error at address 0x0001\nData value 0x5a5a, PIC17C766 data value 0x1234\n"
         "Command or data transmission error\n",
     6, ID},
    {"verify reset fails after the last user word", word_record(0x3FFF, {0xABCD}) + HEX_EOF, false,
     "fail=" + std::to_string(programming_reset() + 2 + 11 + 1),
     "Reading input file...\n" + programming_to(0x3FFF) + PROGRAMMING + VERIFYING +
         "Program error at address 0x4000\nData value 0xffff, PIC17C766 data value 0xabcd\n"
         "Command or data transmission error\n",
     6, ID},
    {"key stops the programming pass", three_words(), false, "key=" + std::to_string(check_increments() + 2),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING +
         "Program error at address 0x0001\nData value 0x5a5a, PIC17C766 data value 0x5a5a\nUser abort\n",
     5, ID},
    // The check's read does not look at the keyboard: a key during it stops the programming
    // pass after its first word.
    {"key during the check's read", three_words(), false, "key=" + std::to_string(check_increments()),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING +
         "Program error at address 0x0000\nData value 0x1234, PIC17C766 data value 0x1234\nUser abort\n",
     5, ID},
    {"key stops the configuration pass after location 2", three_words(0xBFE2), true,
     "key=" + std::to_string(check_increments() + 9),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING + CONFIGURING +
         "Configuration data error at address 0x0002\nData value 0x0000, PIC17C766 data value 0x0f0f\n"
         "User abort\n",
     5, ID},
    {"transmission error loading the configuration address", three_words(0xBFE2), true,
     "fail=" + std::to_string(verify_reset(3) + 2 * 3 + 1),
     "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING + CONFIGURING +
         "Configuration data error at address 0x0000\nData value 0x0000, PIC17C766 data value 0x0f0f\n"
         "Command or data transmission error\n",
     6, ID},
};

void PrintTo(const driver_row &row, std::ostream *os) { *os << row.name; }

class EtchorDriverRow : public ::testing::TestWithParam<driver_row> {};

TEST_P(EtchorDriverRow, OutputAndStatus) {
  const driver_row &row = GetParam();
  bench b;
  tool_result r = b.run(row.file, row.settings, row.config);
  EXPECT_EQ(r.out, STARTUP + row.out);
  EXPECT_EQ(without_checksum_lines(r.err), row.err);
  EXPECT_EQ(r.status, row.status);
  expect_clean_log(b);
  // A refusal before the device is read leaves the port as the safe start left it; one
  // before the programming pass stores nothing.
  if (row.err.empty()) {
    EXPECT_NE(b.summary().find(ONLY_SAFE_START), std::string::npos) << b.summary();
  }
  if (row.out.find(PROGRAMMING) == std::string::npos) {
    EXPECT_FALSE(file_exists(b.chip)) << read_file(b.chip);
  }
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorDriverRow, ::testing::ValuesIn(rows), case_name<driver_row>);

// What a user is told of each fault the reader finds, on the reader's first file of that code;
// the reader's tests say why each file is faulty.
struct file_error_row {
  int code;
  const char *text;
};

const file_error_row file_error_rows[] = {
    {1, "Unexpected file read error"},
    {2, "Hex data files should start with a ':'"},
    {3, "A line is too short for valid data"},
    {4, "End of data marker record is wrong length"},
    {5, "A data record is the wrong length in the file"},
    {6, "A data record checksum is wrong"},
    {7, "The end of file marker checksum is wrong"},
    {8, "Unrecognised record type present in file"},
    {9, "Address greater than size of EPROM !"},
    {10, "Non hex charcter found in input file"},
};

void PrintTo(const file_error_row &row, std::ostream *os) { *os << "code " << row.code; }

class EtchorFileError : public ::testing::TestWithParam<file_error_row> {};

TEST_P(EtchorFileError, LineAndStatusBeforeTheDeviceIsTouched) {
  const file_error_row &row = GetParam();
  static const std::vector<reader_case> files = hex_reader_cases();
  auto file = std::find_if(files.begin(), files.end(), [&](const reader_case &c) { return c.code == row.code; });
  ASSERT_NE(file, files.end()) << "no reader case gives code " << row.code;
  SCOPED_TRACE(file->name);
  bench b;
  tool_result r = b.run(file->file, "", false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\nFile input error : " + row.text + "\n");
  EXPECT_EQ(r.err.rfind(b.hex + ":", 0), 0u) << r.err;  // where it is (tests/hex has what it says)
  EXPECT_EQ(r.status, row.code);
  expect_clean_log(b);
  EXPECT_NE(b.summary().find(ONLY_SAFE_START), std::string::npos) << b.summary();
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorFileError, ::testing::ValuesIn(file_error_rows),
                         [](const ::testing::TestParamInfo<file_error_row> &p) {
                           return "code_" + std::to_string(p.param.code);
                         });

TEST(EtchorDriver, StartUpFailureEndsBeforeTheFile) {
  tool_result r = run_tool(sim_tool("etchor"), {"only", "two"});
  EXPECT_EQ(r.out, BANNER + "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n");
  EXPECT_EQ(r.status, 1);
}

TEST(EtchorDriver, MissingFileIsReportedOnStandardError) {
  bench b;
  tool_options options;
  options.env = b.env("");
  tool_result r = run_tool(sim_tool("etchor"), {b.dir + "/none.hex", "1", "0"}, options);
  EXPECT_EQ(r.out, STARTUP);
  EXPECT_EQ(r.err, "Cannot access data file : No such file or directory\n" + b.dir +
                       "/none.hex: cannot open: No such file or directory\n");
  EXPECT_EQ(r.status, 2);
}

TEST(EtchorDriver, ProgrammedWordsAndConfigurationLandOnTheChip) {
  bench b;
  ASSERT_EQ(b.run(three_words(0xBFE2), "", true).status, 0);
  auto chip = hex_words(read_file(b.chip));
  EXPECT_EQ(chip[0], 0x1234u);
  EXPECT_EQ(chip[1], 0x5A5Au);
  EXPECT_EQ(chip[2], 0x0F0Fu);
  EXPECT_EQ(chip.count(3), 0u);
  EXPECT_EQ(chip[0xFE00], 0xBFE2u);
  expect_clean_log(b);
}

// With real waits the virtual programmer checks the timing: the power-up, the 80 us before
// the first command and every pulse. A delay constant of 2000 iterations per microsecond
// is more than any machine needs, so every wait lasts at least as long as asked.
TEST(EtchorDriver, RealTimeRunPassesTheStrictChecks) {
  bench b;
  b.delay = "2000";
  tool_result r = b.run(three_words(0xBFE2), "strict", true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(hex_words(read_file(b.chip))[1], 0x5A5Au);
  EXPECT_EQ(hex_words(read_file(b.chip))[0xFE00], 0xBFE2u);
  expect_clean_log(b);
}

// The chip already holds word 0x0123 with a bit programmed that the file wants erased: the
// check refuses it untouched; forced, the word takes every trial pulse and fails.
TEST(EtchorDriver, WordThatCannotBecomeTheFiles) {
  const std::string chip = linear_base(0) + word_record(0x0123, {0x5A4A}) + linear_base(1) +
                           word_record(0xFDFF, {0x0120}) + word_record(0xFE00, {0xFFFF}) + HEX_EOF;
  bench b;
  write_file_bytes(b.chip, chip);
  tool_result r = b.run(word_record(0x0123, {0x5A5A}) + HEX_EOF, "", false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + programming_to(0x123));
  EXPECT_EQ(without_checksum_lines(r.err), ID + "Conflict at address 0x0123: device 0x5a4a, file 0x5a5a\n"
                        "The device holds 1 word the file cannot be programmed over (a programmed bit stays "
                        "programmed): nothing was programmed\n");
  EXPECT_EQ(r.status, 21);
  EXPECT_EQ(read_file(b.chip), chip);
  expect_clean_log(b);

  r = b.run(word_record(0x0123, {0x5A5A}) + HEX_EOF, "", false, "", {"--force"});
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + programming_to(0x123) + PROGRAMMING +
                       "Program error at address 0x0123\nData value 0x5a5a, PIC17C766 data value 0x5a4a\n"
                       "Reprogram count loop exceeded ( > 25 goes )\n");
  EXPECT_EQ(without_checksum_lines(r.err), ID);
  EXPECT_EQ(r.status, 2);
  expect_clean_log(b);
}

// A weak word reads right only straight after its pulse: the verify pass finds it erased.
TEST(EtchorDriver, VerifyFindsADifference) {
  bench b;
  tool_result r = b.run(three_words(), "weak=1", false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING +
                       "Program error at address 0x0001\nData value 0x5a5a, PIC17C766 data value 0xffff\n"
                       "Program data verification failed\n");
  EXPECT_EQ(r.status, 3);
  expect_clean_log(b);
}

// A one-time part is checked before its first pulse: a file past the end of the identified
// type's memory programs nothing; one that ends at its last word is programmed.
TEST(EtchorDriver, FileBeyondTheIdentifiedDeviceProgramsNothing) {
  const struct {
    const char *type;
    unsigned last;
    bool refused;
    const char *device;
    unsigned id;
  } cases[] = {
      {"752", 0x2000, true, "PIC17C752", 0x02A0},
      {"762", 0x3FFF, true, "PIC17C762", 0x01A0},
      {"752", 0x1FFF, false, "PIC17C752", 0x02A0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.last));
    bench b;
    tool_result r = b.run(word_record(0, {0x1234}) + word_record(c.last, {0x0F0F}) + HEX_EOF, std::string("type=") + c.type,
                          false);
    char id_report[96];
    snprintf(id_report, sizeof id_report, "Device ID = 0x%4.4x\nDevice is a %s, Revision code 0x000\n", c.id, c.device);
    if (!c.refused) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(without_checksum_lines(r.err), id_report);
      EXPECT_EQ(hex_words(read_file(b.chip))[c.last], 0x0F0Fu);
      continue;
    }
    EXPECT_EQ(r.out, STARTUP + "Reading input file...\nFile input error : Address greater than size of EPROM !\n");
    char line[128];
    snprintf(line, sizeof line, "Error - the device is a %s, whose last word address is 0x1fff; the file's is 0x%4.4x\n",
             c.device, c.last);
    EXPECT_EQ(r.err, id_report + std::string(line));
    EXPECT_EQ(r.status, 9);
    // A device that never changed is never written: the chip is as new.
    EXPECT_FALSE(file_exists(b.chip));
    expect_clean_log(b);
  }
}

// --part: any other type is refused before its first pulse, --force or not (a device that
// cannot be identified is refused before that, as a link fault); the part named as users write it is programmed; a name that is no
// type is a usage error before the port is taken.
TEST(EtchorDriver, OnlyThePartExpectedIsProgrammed) {
  const struct {
    const char *name;
    std::string settings;
    std::vector<std::string> options;
    int status;
    std::string line;  // the refusal on standard error, or "" for a programmed part
  } cases[] = {
      {"the part, as the assembler names it", "type=756a", {"--part=17c756a"}, 0, ""},
      {"another type", "", {"--part=PIC17C756A"}, 28,
       "Error - the device is a PIC17C766, the job expects a PIC17C756A: nothing was programmed\n"},
      {"--force does not override it", "type=756", {"--part=756a", "--force"}, 28,
       "Error - the device is a PIC17C756, the job expects a PIC17C756A: nothing was programmed\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bench b;
    tool_result r = b.run(three_words(), c.settings, false, "", c.options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    expect_clean_log(b);
    if (c.status == 0) {
      EXPECT_EQ(hex_words(read_file(b.chip))[2], 0x0F0Fu);
      continue;
    }
    EXPECT_EQ(r.out, STARTUP + "Reading input file...\n");
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), c.line.size())), c.line) << r.err;
    EXPECT_FALSE(file_exists(b.chip)) << "the part is as new";
  }

  bench b;
  tool_result r = b.run(three_words(), "", false, "", {"--part=756b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BANNER + "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n");
  EXPECT_EQ(r.err, "--part=756b: no such type; the types are PIC17C756, PIC17C766, PIC17C762, PIC17C756A, PIC17C752\n");
  EXPECT_FALSE(file_exists(b.log)) << "the port was never taken";
}

// The failure lines name the part the identification found.
TEST(EtchorDriver, FailureNamesThePartFound) {
  bench b;
  tool_result r = b.run(three_words(), "type=756a,rev=5,hard=1:30", false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + programming_to(2) + PROGRAMMING +
                       "Program error at address 0x0001\nData value 0x5a5a, PIC17C756A data value 0xffff\n"
                       "Reprogram count loop exceeded ( > 25 goes )\n");
  EXPECT_EQ(without_checksum_lines(r.err), "Device ID = 0x0225\nDevice is a PIC17C756A, Revision code 0x005\n");
  EXPECT_EQ(r.status, 2);
}

// ---- The code-protect dialogue ----

const std::string PROTECTED = three_words(0x0000);

TEST(EtchorDialogue, RunsWithoutConfigAndDeclinesAtTheEndOfInput) {
  bench b;
  tool_result r = b.run(PROTECTED, "", false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + FIRST_QUESTION);
  EXPECT_EQ(r.err, NO_ANSWER);
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(b.summary().find(ONLY_SAFE_START), std::string::npos) << b.summary();
}

// The test waits for each question before it answers, so the answer cannot be drained.
struct dialogue_row {
  const char *name;
  std::string first, second;
  std::string out;
  int status;
  std::string err;
};

TEST(EtchorDialogue, Answers) {
  const dialogue_row table[] = {
      {"p declines", "p", "", FIRST_QUESTION, 4, DECLINED},
      {"P then R declines", "P", "R", FIRST_QUESTION + SECOND_QUESTION, 4, DECLINED},
      {"P then the end of input", "P", "", FIRST_QUESTION + SECOND_QUESTION, 4, NO_ANSWER},
      {"P then r programs", "P", "r",
       FIRST_QUESTION + SECOND_QUESTION + programming_to(2) + PROGRAMMING + VERIFYING + CONFIGURING +
           "Device programmed correctly\n",
       0, ID},
      {"a key after the r stays and aborts", "P", "rk",
       FIRST_QUESTION + SECOND_QUESTION + programming_to(2) + PROGRAMMING +
           "Program error at address 0x0000\nData value 0x1234, PIC17C766 data value 0x1234\nUser abort\n",
       5, ID},
  };
  for (const auto &row : table) {
    bench b;
    write_file_bytes(b.hex, PROTECTED);
    tool_session s(sim_tool("etchor"), {b.hex, "1", "0", "CONFIG"}, b.env(""), false);
    ASSERT_TRUE(s.wait_for_output("Anything else will abort\n")) << row.name;
    s.send(row.first);
    if (!row.second.empty()) {
      ASSERT_TRUE(s.wait_for_output("Anything else to abort\n")) << row.name;
      s.send(row.second);
    }
    s.close_input();
    tool_result r = s.finish();
    EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + row.out) << row.name;
    EXPECT_EQ(without_checksum_lines(r.err), row.err) << row.name;
    EXPECT_EQ(r.status, row.status) << row.name;
    // Bits 5 and 7 to 13 have no location of their own and stay set.
    if (row.status == 0) {
      EXPECT_EQ(hex_words(read_file(b.chip))[0xFE00], 0x3FA0u);
    }
  }
}

// The HEX file is a FIFO that the test fills only after it has typed ahead, so the keys are
// certainly waiting while the tool reads the file.
tool_result run_with_keys_typed_during_the_read(const bench &b, const std::string &file,
                                                const std::string &typed_ahead, bool answer) {
  unlink(b.hex.c_str());
  if (mkfifo(b.hex.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
  tool_session s(sim_tool("etchor"), {b.hex, "1", "0"}, b.env(""), false);
  s.send(typed_ahead);
  int fd = open(b.hex.c_str(), O_WRONLY);  // waits until the tool opens the file
  ssize_t written = write(fd, file.data(), file.size());
  EXPECT_EQ(written, static_cast<ssize_t>(file.size()));
  close(fd);
  if (answer) {
    EXPECT_TRUE(s.wait_for_output("Anything else will abort\n"));
    s.send("P");
    EXPECT_TRUE(s.wait_for_output("Anything else to abort\n"));
    s.send("r");
  }
  s.close_input();
  return s.finish();
}

// Keys queued before each question, the answers among them, and what the drain can take: each
// is thrown away, and the keys pressed once a question is out answer it.
std::string queued(int before_p, int between) {
  return std::string(static_cast<size_t>(before_p), 'x') + "P" + std::string(static_cast<size_t>(between), 'x') + "r";
}

const std::string ANSWERED = FIRST_QUESTION + SECOND_QUESTION + programming_to(2) + PROGRAMMING + VERIFYING +
                             "Device programmed correctly\n";

TEST(EtchorDialogue, KeysTypedAheadOfTheQuestionsAreThrownAway) {
  const struct {
    std::string typed_ahead;
  } cases[] = {{"xr"}, {queued(256, 256)}, {queued(4999, 4999)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed_ahead.size());
    bench b;
    tool_result r = run_with_keys_typed_during_the_read(b, PROTECTED, c.typed_ahead, true);
    EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + ANSWERED);
    EXPECT_EQ(without_checksum_lines(r.err), ID);
    EXPECT_EQ(r.status, 0);
  }
}

// More keys than a drain takes: input that does not end, which no key of answers.
TEST(EtchorDialogue, InputBeyondWhatADrainTakesAnswersNothing) {
  bench b;
  tool_result r = run_with_keys_typed_during_the_read(b, PROTECTED, queued(10000, 10000), false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + FIRST_QUESTION);
  EXPECT_EQ(r.err,
            "More than 16384 keys were waiting before the question: input that never ends cannot confirm code "
            "protection, and nothing was programmed\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_FALSE(file_exists(b.chip));
  EXPECT_NE(b.summary().find(ONLY_SAFE_START), std::string::npos) << b.summary();
}

// Types 'P' and 'r' on the terminal once each question is out: the run programs, and the
// terminal shows the report of standard error among the lines of standard output.
void expect_answered_on_terminal(tool_session &s) {
  ASSERT_TRUE(s.wait_for_output("Anything else will abort"));
  s.send("P");
  ASSERT_TRUE(s.wait_for_output("Anything else to abort"));
  s.send("r");
  tool_result r = s.finish();
  EXPECT_EQ(without_checksum_lines(without_carriage_returns(without_progress(r.out))),
            STARTUP + "Reading input file...\n" + FIRST_QUESTION + SECOND_QUESTION + ID + programming_to(2) +
                PROGRAMMING + VERIFYING + "Device programmed correctly\n");
  EXPECT_EQ(r.status, 0);
}

// On a terminal, which holds fewer keys than that: the rest goes in as the tool takes them,
// while it drains, and the answers typed once each question is out still count.
TEST(EtchorDialogue, KeysQueuedOnATerminalAreThrownAway) {
  bench b;
  unlink(b.hex.c_str());
  ASSERT_EQ(mkfifo(b.hex.c_str(), 0600), 0);
  tool_session s(sim_tool("etchor"), {b.hex, "1", "0"}, b.env(""), true);
  // The tool's modes are set before its banner: nothing typed is echoed.
  ASSERT_TRUE(s.wait_for_output("Using LPT1"));
  const std::string keys = queued(4999, 4999);
  int terminal = s.pty_fd();
  int flags = fcntl(terminal, F_GETFL);
  fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
  size_t sent = 0;
  auto send_what_it_takes = [&] {
    ssize_t n = write(terminal, keys.data() + sent, keys.size() - sent);
    if (n > 0) sent += static_cast<size_t>(n);
  };
  send_what_it_takes();
  int fd = open(b.hex.c_str(), O_WRONLY);  // waits until the tool opens the file
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, PROTECTED.data(), PROTECTED.size()), static_cast<ssize_t>(PROTECTED.size()));
  close(fd);
  for (int tries = 0; sent < keys.size() && tries < 30000; tries++) {
    struct pollfd ready = {terminal, POLLOUT, 0};
    if (poll(&ready, 1, 1) > 0) send_what_it_takes();
  }
  fcntl(terminal, F_SETFL, flags);
  ASSERT_EQ(sent, keys.size());
  expect_answered_on_terminal(s);
}

// --protect=WORD in place of the dialogue: for the file's own protecting word alone, given
// in either base, with CONFIG; every other use is refused before the device is touched, a
// usage error before the port is taken.
struct protect_row {
  const char *name;
  std::string file;
  std::string option;
  int status;
  std::string err;  // after nothing, or (programmed) before the identification report
  bool config = true;
};

void PrintTo(const protect_row &row, std::ostream *os) { *os << row.name; }

const protect_row protect_rows[] = {
    {"the file's word", PROTECTED, "--protect=0x0000", 0, "Code protection confirmed by --protect=0x0000\n"},
    {"the file's word in decimal", three_words(0x00A0), "--protect=160", 0,
     "Code protection confirmed by --protect=0x00a0\n"},
    {"another protecting word", PROTECTED, "--protect=0x00a0", 20,
     "--protect=0x00a0 refused: the file's configuration word is 0x0000; nothing was programmed\n"},
    {"a file whose word does not protect", three_words(0xBFE2), "--protect=0xBFE2", 20,
     "--protect=0xbfe2 refused: the file's configuration word 0xbfe2 implies no code protection; nothing was "
     "programmed\n"},
    {"a file without a configuration word", three_words(), "--protect=0x0000", 20,
     "--protect=0x0000 refused: the file's configuration word 0xffff implies no code protection; nothing was "
     "programmed\n"},
    {"not a number", PROTECTED, "--protect=0x1g", 1,
     "--protect=0x1g: WORD must be a 16-bit number, 0x hexadecimal or decimal\n"},
    {"more than 16 bits", PROTECTED, "--protect=65536", 1,
     "--protect=65536: WORD must be a 16-bit number, 0x hexadecimal or decimal\n"},
    {"no word", PROTECTED, "--protect=", 1, "--protect=: WORD must be a 16-bit number, 0x hexadecimal or decimal\n"},
    {"without CONFIG", PROTECTED, "--protect=0x0000", 1,
     "--protect=0x0000 needs CONFIG: without it the configuration word is not programmed and nothing would protect "
     "the part\n",
     false},
};

class EtchorProtectOption : public ::testing::TestWithParam<protect_row> {};

TEST_P(EtchorProtectOption, ConfirmsOnlyTheFilesProtectingWord) {
  const protect_row &row = GetParam();
  bench b;
  tool_result r = b.run(row.file, "", row.config, "", {row.option});
  EXPECT_EQ(r.status, row.status);
  if (row.status == 1) {
    EXPECT_EQ(r.out, BANNER + "Error - usage is 'etchor filename lpt_number delay [CONFIG]'\n");
    EXPECT_EQ(r.err, row.err);
    EXPECT_FALSE(file_exists(b.log)) << "the port was taken";
    return;
  }
  expect_clean_log(b);
  if (row.status == 0) {
    EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + programming_to(2) + PROGRAMMING + VERIFYING +
                         CONFIGURING + "Device programmed correctly\n");
    EXPECT_EQ(without_checksum_lines(r.err), row.err + ID);
    EXPECT_TRUE(implies_protection(hex_words(read_file(b.chip))[0xFE00]));
    return;
  }
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n");
  EXPECT_EQ(r.err, row.err);
  EXPECT_FALSE(file_exists(b.chip));
  EXPECT_NE(b.summary().find(ONLY_SAFE_START), std::string::npos) << b.summary();
}

INSTANTIATE_TEST_SUITE_P(etchor, EtchorProtectOption, ::testing::ValuesIn(protect_rows), case_name<protect_row>);

TEST(EtchorDialogue, WithoutQuestionsKeysTypedDuringTheReadAbort) {
  bench b;
  tool_result r = run_with_keys_typed_during_the_read(b, three_words(), "kk", false);
  EXPECT_EQ(r.out, STARTUP + "Reading input file...\n" + programming_to(2) + PROGRAMMING +
                       "Program error at address 0x0000\nData value 0x1234, PIC17C766 data value 0x1234\n"
                       "User abort\n");
  EXPECT_EQ(r.status, 5);
  expect_clean_log(b);
}

// On a terminal the answers are single keys, not lines, and are not echoed.
TEST(EtchorDialogue, OnATerminal) {
  bench b;
  write_file_bytes(b.hex, PROTECTED);
  tool_session s(sim_tool("etchor"), {b.hex, "1", "0"}, b.env(""), true);
  expect_answered_on_terminal(s);
}

}  // namespace
