// numeror end to end: the records it writes, what it refuses, and its file used by etchor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/tools_version.h"
#include "platform/in_place_file.h"
#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

tool_result numeror(const std::vector<std::string> &args) { return run_tool(hardware_tool("numeror"), args); }

// A number is spread over the given count of words, lowest part first, and the second record holds
// the next number at the same address. 0x1FF in three retlw words is the bytes FF, 01, 00, so
// 0xB6FF, 0xB601, 0xB600; the next, 0x200, is 00, 02, 00. Raw words take 16 bits: 0x123456789
// splits into 0x6789, 0x2345, 0x0001.
TEST(Numeror, WritesOneRecordPerNumber) {
  const struct {
    std::vector<std::string> args;  // after the file name
    std::string file;
  } cases[] = {
      // retlw words, a byte each, least significant first; the high bytes of a short number 0.
      {{"0x1FF", "2", "0x1ff0", "3"},
       word_record(0x1FF0, {0xB6FF, 0xB601, 0xB600}) + word_record(0x1FF0, {0xB600, 0xB602, 0xB600})},
      // Raw: 16 bits a word; the last number that fits in one.
      {{"65534", "2", "0x3fff", "1", "raw"}, word_record(0x3FFF, {0xFFFE}) + word_record(0x3FFF, {0xFFFF})},
      {{"0x123456789", "1", "0", "3", "RAW"}, word_record(0, {0x6789, 0x2345, 0x0001})},
  };
  for (const auto &c : cases) {
    // A fresh directory for each case, since numeror refuses to write to a file that exists.
    std::string file = make_temp_dir() + "/parts.num";
    std::vector<std::string> args = {file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    tool_result r = numeror(args);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.out << r.err;
    EXPECT_EQ(read_file(file), c.file) << c.args[0];
  }
}

// Started with its standard descriptors closed, it still writes records alone: its own line
// must not take the number the new file would otherwise get.
TEST(Numeror, ClosedStandardDescriptorsKeepItsLinesOutOfTheFile) {
  tool_options options;
  options.cwd = make_temp_dir();
  options.closed = {0, 1, 2};
  // A name in the working directory: no directory of its walk holds a low number meanwhile.
  tool_result r = run_tool(hardware_tool("numeror"), {"parts.num", "1", "1", "0", "1"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(options.cwd + "/parts.num"), word_record(0, {0xB601}));
}

// Bad arguments end with status 1 and a message on standard output; a file that cannot be created
// ends with status 2 and a message on standard error. The limits are tried just past their edge:
// two words from 0x3fff would need 0x4000, and two numbers from 255 would need 256 in one byte.
TEST(Numeror, RefusesWhatItCannotWriteAndWritesNothing) {
  std::string dir = make_temp_dir();
  // A record that starts with ';' is one etchor has already used.
  write_file_bytes(dir + "/used.num", ";0280000001B6C7\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"new.num", "1", "1", "0"}, 1, "Error - usage is 'numeror filename start count address words [RAW]'\n", ""},
      {{"new.num", "1", "0", "0", "1"}, 1, "Error - count must be a number from 1 to 10000000\n", ""},
      {{"new.num", "1", "1", "0x4000", "1"}, 1, "Error - address must be a word address from 0 to 0x3fff\n", ""},
      {{"new.num", "1", "1", "0", "128"}, 1, "Error - words must be a number from 1 to 127\n", ""},
      {{"new.num", "1", "1", "0x3fff", "2"}, 1, "Error - the words go past word 0x3fff\n", ""},
      {{"new.num", "-1", "1", "0", "1"}, 1, "Error - start must be a number\n", ""},
      {{"new.num", "255", "2", "0", "1"}, 1, "Error - the last number does not fit in 1 retlw word (at most 255)\n", ""},
      {{"new.num", "1", "1", "0", "1", "RETLW"}, 1, "Error - argument 7 must be RAW or absent\n", ""},
      // Its marks are what keeps a number from being given twice: never written over.
      {{"used.num", "1", "1", "0", "1"}, 2, "", "Error - cannot create DIR/used.num: File exists\n"},
      {{"none/new.num", "1", "1", "0", "1"}, 2, "", "Error - cannot create DIR/none/new.num: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args[0] = dir + "/" + args[0];
    tool_result r = numeror(args);
    EXPECT_EQ(r.status, c.status) << args[1];
    EXPECT_EQ(r.out, c.out);
    std::string err = c.err;
    // The temporary directory is known only at run time, so DIR stands for it in the table;
    // messages without it are compared as they are.
    if (err.find("DIR") != std::string::npos) err.replace(err.find("DIR"), 3, dir);
    EXPECT_EQ(r.err, err);
  }
  // The refused cases share this name, so one look at the end covers them.
  EXPECT_FALSE(file_exists(dir + "/new.num"));
  EXPECT_EQ(read_file(dir + "/used.num"), ";0280000001B6C7\n");
}

TEST(Numeror, AnswersHelpAndVersion) {
  tool_result help = numeror({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1), "Usage: numeror [OPTION]... filename start count address words [RAW]\n");
  EXPECT_NE(help.out.find("  RAW "), std::string::npos) << help.out;
  tool_result version = numeror({"--version"});
  EXPECT_EQ(version.out, "numeror version " TOOLS_VERSION "\n");
}

// The file as etchor takes it: the first number programmed, its record marked.
TEST(Numeror, EtchorProgramsItsFirstNumber) {
  std::string dir = make_temp_dir();
  // 4660 is 0x1234: two retlw words from 0x20, 0x34 in the first and 0x12 in the second.
  ASSERT_EQ(numeror({dir + "/parts.num", "4660", "3", "0x20", "2"}).status, 0);
  write_file_bytes(dir + "/program.hex", word_record(0, {0x1234}) + HEX_EOF);
  tool_options options;
  // The simulated chip is kept in this file, which is read back below to see what was programmed.
  options.env = {"PIC17SIM=chip=" + dir + "/chip.hex"};
  tool_result r = run_tool(sim_tool("etchor"), {dir + "/program.hex", "1", "0", "--serial=" + dir + "/parts.num"},
                           options);
  EXPECT_EQ(r.status, 0) << r.err;
  auto words = hex_words(read_file(dir + "/chip.hex"));
  EXPECT_EQ(words[0x20], 0xB634u);
  EXPECT_EQ(words[0x21], 0xB612u);
  EXPECT_EQ(read_file(dir + "/parts.num").substr(0, 1), ";");
}

// Taken records go back to unused only when asked for by number or as all of them, never one
// a run holds (here the test, with etchor's lock on 1002), and a list with a number that is
// not taken changes nothing.
TEST(Numeror, ReleasesTakenNumbersAndNoOther) {
  const struct {
    std::string which;
    int status;
    std::string marks_after;
    std::string err;
  } cases[] = {
      {"all", 0, "::!;:", "Serial number 1002 (line 3) is held by a run still going: left taken\n"},
      {"1004,1001", 0, "::!;:", ""},
      {"1001", 0, "::!;!", ""},
      {"1002", 4, ":!!;!", "Error - serial number 1002 is not taken in DIR/parts.num, or a run still going holds it: "
                           "nothing released\n"},
      {"1001,1003", 4, ":!!;!", "Error - serial number 1003 is not taken in DIR/parts.num, or a run still going holds "
                                "it: nothing released\n"},
      {"1000", 4, ":!!;!", "Error - serial number 1000 is not taken in DIR/parts.num, or a run still going holds it: "
                           "nothing released\n"},
  };
  for (const auto &c : cases) {
    scratch_dir dir;
    const std::string file = dir.path + "/parts.num";
    write_file_bytes(file, serial_numbers(5, ":!!;!"));
    int held = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock_byte(held, static_cast<off_t>(2 * serial_numbers(1).size())), 0);
    tool_result r = numeror({"--release=" + c.which, file});
    close(held);
    EXPECT_EQ(r.status, c.status) << c.which << r.out << r.err;
    EXPECT_EQ(read_file(file), serial_numbers(5, c.marks_after)) << c.which;
    std::string err = c.err;
    if (err.find("DIR") != std::string::npos) err.replace(err.find("DIR"), 3, dir.path);
    EXPECT_EQ(r.err, err) << c.which;
  }
}

// Started with its standard descriptors closed, a release that says more than a buffer holds
// of released numbers writes none of it into the serial-number file it has open.
TEST(Numeror, ClosedStandardDescriptorsKeepItsLinesOutOfTheFileItReleases) {
  scratch_dir dir;
  const std::string file = dir.path + "/parts.num";
  ASSERT_EQ(numeror({file, "1000", "100", "0x40", "2"}).status, 0);
  std::string taken = read_file(file), released = taken;
  for (size_t at = 0; at < taken.size(); at = taken.find('\n', at) + 1) taken[at] = '!';
  write_file_bytes(file, taken);
  tool_options options;
  options.closed = {0, 1, 2};
  tool_result r = run_tool(hardware_tool("numeror"), {"--release=all", file}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(file), released);
}

TEST(Numeror, RefusesAReleaseItCannotDo) {
  scratch_dir dir;
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--release=all"}, 1},
      {{"--release=all", "parts.num", "1"}, 1},
      {{"--release=", "parts.num"}, 1},
      {{"--release=10,,11", "parts.num"}, 1},
      {{"--release=all", "none.num"}, 2},
      {{"--release=all", "bad.num"}, 2},
  };
  write_file_bytes(dir.path + "/bad.num", "!040080\n");
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    for (size_t k = 1; k < args.size(); k++)
      if (args[k].find(".num") != std::string::npos) args[k] = dir.path + "/" + args[k];
    EXPECT_EQ(numeror(args).status, c.status) << args[0];
  }
  EXPECT_EQ(read_file(dir.path + "/bad.num"), "!040080\n");
}

}  // namespace
