// etchor --serial end to end: which record a part gets, when the record is marked used (the
// one byte of its mark, nothing else), and how runs at once, failed parts and killed runs
// share a serial-number file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/in_place_file.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

namespace {

const std::string PROGRAM = word_record(0, {0x1234, 0x5678}) + HEX_EOF;

struct serial_bench {
  std::string dir = make_temp_dir();
  std::string program = dir + "/program.hex";
  std::string numbers = dir + "/parts.num";
  serial_bench(const std::string &records = SERIAL_NUMBERS) {
    write_file_bytes(program, PROGRAM);
    write_file_bytes(numbers, records);
  }
  tool_result run(const std::string &chip, const std::string &settings = "",
                  const std::vector<std::string> &options = {}) const {
    tool_options o;
    o.env = {"PIC17SIM=chip=" + dir + "/" + chip + ",log=" + dir + "/" + chip + ".log" +
             (settings.empty() ? "" : "," + settings)};
    std::vector<std::string> args = {program, "1", "0", "--serial=" + numbers};
    args.insert(args.end(), options.begin(), options.end());
    return run_tool(sim_tool("etchor"), args, o);
  }
  std::map<unsigned, unsigned> chip_words(const std::string &chip) const {
    return hex_words(read_file(dir + "/" + chip));
  }
};

// The file as it was with the records of `used` (from 0) marked.
std::string marked(const std::string &records, const std::vector<int> &used) {
  std::string text = records;
  int line = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, line++)
    for (int u : used)
      if (u == line) text[at] = ';';
  return text;
}

TEST(SerialNumbers, EachVerifiedPartMarksItsRecordAndTheNextPartTakesTheNext) {
  serial_bench b;
  tool_result first = b.run("a.hex");
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.err.find("Serial number 1000 from " + b.numbers + ", line 1: 0x0040 to 0x0041\n"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(read_file(b.numbers), marked(SERIAL_NUMBERS, {0}));
  // The words past the program's last are programmed too.
  EXPECT_NE(first.out.find("File read, programming to address 0x0041\n"), std::string::npos) << first.out;
  auto words = b.chip_words("a.hex");
  EXPECT_EQ(words[0x0000], 0x1234u);
  EXPECT_EQ(words[0x0040], 0xB6E8u);
  EXPECT_EQ(words[0x0041], 0xB603u);
  expect_clean_sim_log(read_file(b.dir + "/a.hex.log"));

  tool_result second = b.run("b.hex");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(b.chip_words("b.hex")[0x0040], 0xB6E9u);
  EXPECT_EQ(read_file(b.numbers), marked(SERIAL_NUMBERS, {0, 1}));
}

TEST(SerialNumbers, AFailedPartsNumberIsReusedUnlessSpent) {
  serial_bench b;
  // Word 1 never programs: the part fails after its serial number was taken.
  tool_result failed = b.run("bad.hex", "hard=1:30");
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("line 1: left for the next part\n"), std::string::npos) << failed.err;
  EXPECT_EQ(read_file(b.numbers), SERIAL_NUMBERS);
  tool_result good = b.run("good.hex");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(b.chip_words("good.hex")[0x0040], 0xB6E8u) << "the failed part's number, given again";

  tool_result spent = b.run("bad2.hex", "hard=1:30", {"--serial-spend-failed"});
  EXPECT_EQ(spent.status, 2);
  EXPECT_NE(spent.err.find("line 2: spent on the failed part\n"), std::string::npos) << spent.err;
  EXPECT_EQ(read_file(b.numbers), marked(SERIAL_NUMBERS, {0, 1}));
}

// SIGKILL in the programming pass: no mark, and the lock goes with the process.
TEST(SerialNumbers, AKilledRunLeavesItsNumberForTheNextPart) {
  serial_bench b;
  tool_result killed = b.run("killed.hex", "kill=2");
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(read_file(b.numbers), SERIAL_NUMBERS);
  tool_result next = b.run("next.hex");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(b.chip_words("next.hex")[0x0040], 0xB6E8u);
}

// A run holding record 1 (here the test, with the lock etchor takes): the next run gets
// record 2, and with every record used or held there is none.
TEST(SerialNumbers, ARecordHeldByAnotherRunIsPassedOver) {
  serial_bench b(marked(SERIAL_NUMBERS, {2}));
  int fd = open(b.numbers.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lock_byte(fd, 0), 0);
  tool_result r = b.run("a.hex");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(b.chip_words("a.hex")[0x0040], 0xB6E9u);
  r = b.run("b.hex");
  EXPECT_EQ(r.status, 25);
  EXPECT_NE(r.err.find("no unused serial number left in " + b.numbers + ": 2 used, 1 held by runs still going\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("File read, programming"), std::string::npos) << "refused before the programming";
  close(fd);
  EXPECT_EQ(b.run("c.hex").status, 0);
  EXPECT_EQ(read_file(b.numbers), marked(SERIAL_NUMBERS, {0, 1, 2}));
}

// Two runs started together on one file, each on a chip of its own, under strict so that
// their programming passes overlap: never the same record, both marked.
TEST(SerialNumbers, TwoRunsAtOnceTakeTwoRecords) {
  serial_bench b;
  tool_session one(sim_tool("etchor"), {b.program, "1", "0", "--serial=" + b.numbers},
                   tool_environment({"PIC17SIM=strict,chip=" + b.dir + "/one.hex"}), false);
  tool_session two(sim_tool("etchor"), {b.program, "1", "0", "--serial=" + b.numbers},
                   tool_environment({"PIC17SIM=strict,chip=" + b.dir + "/two.hex"}), false);
  one.close_input();
  two.close_input();
  EXPECT_EQ(one.finish(120).status, 0);
  EXPECT_EQ(two.finish(120).status, 0);
  unsigned a = b.chip_words("one.hex")[0x0040], c = b.chip_words("two.hex")[0x0040];
  EXPECT_NE(a, c);
  EXPECT_TRUE((a == 0xB6E8u && c == 0xB6E9u) || (a == 0xB6E9u && c == 0xB6E8u)) << std::hex << a << " " << c;
  EXPECT_EQ(read_file(b.numbers), marked(SERIAL_NUMBERS, {0, 1}));
}

// Extended linear address records, CR LF line ends and an end-of-file record, as other
// programs write the form; the mark is still the one byte.
TEST(SerialNumbers, AddressRecordsAndLineEndsOfOtherWriters) {
  std::string records = linear_base(0) + word_record(0x0100, {0x0001}) + linear_base(0) + word_record(0x0100, {0x0002}) +
                        HEX_EOF;
  std::string crlf;
  for (char c : records) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  serial_bench b(crlf);
  tool_result r = b.run("a.hex");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Serial number 1 from "), std::string::npos) << r.err;
  EXPECT_EQ(b.chip_words("a.hex")[0x0100], 0x0001u);
  std::string expected = crlf;
  expected[crlf.find(':', 1)] = ';';
  EXPECT_EQ(read_file(b.numbers), expected);
}

}  // namespace
