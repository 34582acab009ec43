// etchor --serial end to end: which record a part gets, when the record is marked taken and
// used (the one byte of its mark, nothing else), how runs at once, failed, interrupted and
// killed runs share a serial-number file, and what a part that holds a number already gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/in_place_file.h"
#include "production/record_fields.h"
#include "tests/support/full_filesystem.h"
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
  std::vector<std::string> environment(const std::string &chip, const std::string &settings) const {
    return {"PIC17SIM=chip=" + dir + "/" + chip + ",log=" + dir + "/" + chip + ".log" +
            (settings.empty() ? "" : "," + settings)};
  }
  std::vector<std::string> arguments(const std::vector<std::string> &options) const {
    std::vector<std::string> args = {program, "1", "0", "--serial=" + numbers};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  tool_result run(const std::string &chip, const std::string &settings = "",
                  const std::vector<std::string> &options = {}) const {
    tool_options o;
    o.env = environment(chip, settings);
    return run_tool(sim_tool("etchor"), arguments(options), o);
  }
  // The first word of the number at 0x0040 of a chip (0xB6E8 for 1000); 0xFFFF for none.
  unsigned number_in(const std::string &chip) const {
    auto words = chip_words(chip);
    return words.count(0x0040) != 0 ? words[0x0040] : 0xFFFFu;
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

// SERIAL_NUMBERS with each record's mark as `marks` gives it (':', '!' or ';').
std::string marked_as(const std::string &marks) {
  std::string text = SERIAL_NUMBERS;
  size_t at = 0;
  for (char m : marks) {
    text[at] = m;
    at = text.find('\n', at) + 1;
  }
  return text;
}

// A run killed (SIGKILL, a power cut) at points of its part: before the first pulse its
// record is as it was; from the first pulse on it is taken, so no blank part gets it, and the
// part run again keeps the number it holds (all of it, or the first word of two). A part
// killed before its number's words keeps none: it gets the next, and its record stays taken
// until numeror --release. --force leaves the check out, so that kill= counts the
// programming pass's increments alone: word 0x0040 is the 65th.
TEST(SerialNumbers, AKilledRunsNumberGoesToNoOtherPart) {
  const struct {
    const char *name;
    std::string kill;
    std::vector<std::string> options;
    std::string marks_after_kill;
    unsigned blank_gets, killed_gets;  // the number's low byte
    std::string marks_at_the_end;
  } cases[] = {
      {"in the check", "kill=2", {}, ":::", 0xE8, 0xE9, ";;:"},
      {"before its words", "kill=64", {"--force"}, "!::", 0xE9, 0xEA, "!;;"},
      {"on its way", "kill=65", {"--force"}, "!::", 0xE9, 0xE8, ";;:"},
      {"all its words", "kill=66", {"--force"}, "!::", 0xE9, 0xE8, ";;:"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    serial_bench b;
    EXPECT_EQ(b.run("killed.hex", c.kill, c.options).signal, SIGKILL);
    EXPECT_EQ(read_file(b.numbers), marked_as(c.marks_after_kill));
    tool_result blank = b.run("blank.hex");
    EXPECT_EQ(blank.status, 0) << blank.err;
    tool_result again = b.run("killed.hex");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(b.number_in("blank.hex"), 0xB600u | c.blank_gets);
    EXPECT_EQ(b.number_in("killed.hex"), 0xB600u | c.killed_gets);
    EXPECT_EQ(read_file(b.numbers), marked_as(c.marks_at_the_end));
  }
}

// The records of a run file, one object a line.
std::vector<std::string> record_lines(const std::string &path) { return lines_of(read_file(path)); }

std::string field(const std::string &line, const char *path) {
  char value[256];
  record_field(line.c_str(), path, value, sizeof value);
  return value;
}

// An interrupted run (a key, a signal) keeps its part's number taken, with
// --serial-spend-failed too: the part can be finished, and gets it when it is run again,
// after another part took the next; the records say so.
TEST(SerialNumbers, AnInterruptedPartIsFinishedWithItsOwnNumber) {
  const struct {
    const char *name;
    std::string settings;
    std::vector<std::string> options;
    int status;       // of the interrupted run; -1: ended by SIGTERM
  } cases[] = {
      {"a key", "key=65", {"--force"}, 5},
      {"a key, failed parts' numbers spent", "key=65", {"--force", "--serial-spend-failed"}, 5},
      {"SIGTERM", "kill=65:15", {"--force"}, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    serial_bench b;
    const std::string records = b.dir + "/runs.json";
    std::vector<std::string> options = c.options;
    options.push_back("--record=" + records);
    tool_result stopped = b.run("a.hex", c.settings, options);
    if (c.status < 0) EXPECT_EQ(stopped.signal, SIGTERM);
    else EXPECT_EQ(stopped.status, c.status);
    if (c.status == 5) {
      EXPECT_NE(stopped.err.find("line 1: kept for this part (marked taken): run it again to finish it with this "
                                 "number\n"),
                std::string::npos)
          << stopped.err;
    }
    EXPECT_EQ(read_file(b.numbers), marked_as("!::"));
    EXPECT_EQ(b.run("b.hex", "", {"--record=" + records}).status, 0);
    tool_result finished = b.run("a.hex", "", {"--record=" + records});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_NE(finished.err.find("Serial number 1000 from " + b.numbers +
                                ", line 1: 0x0040 to 0x0041, which the part holds already from a run that did not "
                                "finish: it keeps this number\n"),
              std::string::npos)
        << finished.err;
    EXPECT_EQ(b.number_in("a.hex"), 0xB6E8u);
    EXPECT_EQ(b.number_in("b.hex"), 0xB6E9u);
    EXPECT_EQ(read_file(b.numbers), marked_as(";;:"));
    const std::vector<std::string> lines = record_lines(records);
    ASSERT_EQ(lines.size(), 3u);
    const struct {
      const char *outcome, *number, *state;
    } told[] = {{"interrupted", "1000", "taken"}, {"programmed", "1001", "used"}, {"programmed", "1000", "used"}};
    for (size_t k = 0; k < lines.size(); k++) {
      EXPECT_EQ(field(lines[k], "outcome"), told[k].outcome) << lines[k];
      EXPECT_EQ(field(lines[k], "serial.number"), told[k].number) << lines[k];
      EXPECT_EQ(field(lines[k], "serial.state"), told[k].state) << lines[k];
    }
    EXPECT_NE(lines[2].find("\"resumed\":true"), std::string::npos) << lines[2];
    EXPECT_NE(lines[0].find("\"resumed\":false"), std::string::npos) << lines[0];
  }
}

// A part that holds all of a number marked used (a finished part run again, or a copy of
// one) is refused untouched with its own status; the file and the part stay as they were.
TEST(SerialNumbers, APartHoldingAUsedNumberIsADuplicate) {
  serial_bench b;
  ASSERT_EQ(b.run("a.hex").status, 0);
  const std::string chip = read_file(b.dir + "/a.hex");
  write_file_bytes(b.dir + "/copy.hex", chip);
  for (const char *part : {"a.hex", "copy.hex"}) {
    tool_result r = b.run(part);
    EXPECT_EQ(r.status, 27) << part;
    EXPECT_NE(r.err.find("The device holds serial number 1000 (" + b.numbers +
                         ", line 1), which is marked used: a part programmed before, or a copy of one; nothing was "
                         "programmed\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(b.dir + "/" + part), chip);
  }
  EXPECT_EQ(read_file(b.numbers), marked_as(";::"));
}

// With every record used but one taken by a part a run did not finish, only that part gets
// it: a blank one is refused untouched once the check has read it.
TEST(SerialNumbers, ATakenNumberGoesOnlyToItsOwnPart) {
  serial_bench b(marked_as(";;:"));
  EXPECT_EQ(b.run("a.hex", "kill=65", {"--force"}).signal, SIGKILL);
  EXPECT_EQ(read_file(b.numbers), marked_as(";;!"));
  tool_result blank = b.run("blank.hex");
  EXPECT_EQ(blank.status, 25);
  EXPECT_NE(blank.err.find("no unused serial number left in " + b.numbers +
                           ": 2 used, 0 held by runs still going, 1 taken by parts whose run did not finish (each "
                           "goes only to the part that holds it)\n"),
            std::string::npos)
      << blank.err;
  EXPECT_EQ(blank.out.find("Programming user data area"), std::string::npos);
  tool_result own = b.run("a.hex");
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(b.number_in("a.hex"), 0xB6EAu);
  EXPECT_EQ(read_file(b.numbers), marked_as(";;;"));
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

// Two taken numbers that start with the same word (1256 and 1000, retlw low byte first): the
// part killed after that first word could be either's, and the other is whole in another
// part. It gets neither (refused untouched: no number left for it), so that the part that
// holds 1256 whole still finishes with it.
TEST(SerialNumbers, APartThatCouldHoldTheStartOfTwoNumbersGetsNeither) {
  serial_bench b(word_record(0x0040, {0xB6E8, 0xB604}) + word_record(0x0040, {0xB6E8, 0xB603}));
  EXPECT_EQ(b.run("whole.hex", "kill=66", {"--force"}).signal, SIGKILL);
  EXPECT_EQ(b.run("start.hex", "kill=65", {"--force"}).signal, SIGKILL);
  tool_result start = b.run("start.hex");
  EXPECT_EQ(start.status, 25) << start.err;
  EXPECT_EQ(b.chip_words("start.hex").count(0x0041), 0u) << "nothing programmed";
  tool_result whole = b.run("whole.hex");
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(b.chip_words("whole.hex")[0x0041], 0xB604u);
  EXPECT_EQ(read_file(b.numbers)[0], ';');
}

// The file edited in place (the lines before the record taken dropped, so that another
// record stands where it was) or replaced by a copy while the run is stopped, before the
// taken mark or before the used one: nothing is marked, the run ends with 24 and a line
// naming the number and why. Before the first pulse nothing is programmed; after it the part
// is good, and its record stays taken in the file that has it.
TEST(SerialNumbers, AMarkLandsOnlyOnTheRecordTaken) {
  const std::string edited = "the record's line is no longer the one this run took (the file was changed)";
  const std::string replaced = "the name no longer leads to the file this run opened (replaced, moved or removed)";
  const struct {
    const char *name;
    std::string stop;
    std::vector<std::string> options;
    bool replace;
    std::string what, why, marks_after;
    bool programmed;
  } cases[] = {
      {"edited before the first pulse", "kill=2:19", {}, false, "could not be marked taken, so nothing was programmed",
       edited, "::", false},
      {"replaced before the first pulse", "kill=2:19", {}, true, "could not be marked taken, so nothing was programmed",
       replaced, ";::", false},
      {"edited before the used mark", "kill=66:19", {"--force"}, false,
       "is in the part, which verified, but could not be marked used", edited, "!:", true},
      {"replaced before the used mark", "kill=66:19", {"--force"}, true,
       "is in the part, which verified, but could not be marked used", replaced, ";!:", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    serial_bench b(marked_as(";::"));
    tool_session run(sim_tool("etchor"), b.arguments(c.options), tool_environment(b.environment("a.hex", c.stop)),
                     false);
    run.close_input();
    ASSERT_TRUE(run.wait_until_stopped());
    std::string now = read_file(b.numbers);
    if (c.replace) {
      write_file_bytes(b.dir + "/copy.num", now);
      ASSERT_EQ(rename((b.dir + "/copy.num").c_str(), b.numbers.c_str()), 0);
    } else {
      write_file_bytes(b.numbers, now.substr(now.find('\n') + 1));
    }
    const std::string expected_file = read_file(b.numbers);
    run.send_signal(SIGCONT);
    tool_result r = run.finish(60);
    EXPECT_EQ(r.status, 24);
    EXPECT_NE(r.err.find("Error - serial-number file: " + b.numbers + ", line 2: serial number 1001 " + c.what + ": " +
                         c.why + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(b.numbers), expected_file);
    EXPECT_EQ(b.number_in("a.hex"), c.programmed ? 0xB6E9u : 0xFFFFu);
  }
}

// A record file on a full disk: after a good part the record cannot be written, and the run
// says so with the real reason, prints the record whole for the operator's log and ends with
// 23; the file is as it was, not torn. The part's number is marked used all the same.
TEST(SerialNumbers, ARecordTheDiskCannotTakeIsPrintedWhole) {
  full_filesystem fs;
  if (!fs.mounted) GTEST_SKIP() << fs.why;
  serial_bench b;
  const std::string records = fs.dir + "/runs.json";
  const std::string before = std::string(4000 - 1, 'r') + "\n";
  write_file_bytes(records, before);
  fs.fill();
  tool_result r = b.run("a.hex", "", {"--record=" + records});
  EXPECT_EQ(r.status, 23);
  const std::string said = "Error - the record could not be written to " + records +
                           ": No space left on device; the record follows\n";
  size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  std::string line = r.err.substr(at + said.size());
  line = line.substr(0, line.find('\n'));
  EXPECT_EQ(field(line, "outcome"), "programmed") << line;
  EXPECT_EQ(field(line, "serial.number"), "1000") << line;
  EXPECT_EQ(field(line, "serial.state"), "used") << line;
  EXPECT_EQ(field(line, "status"), "0") << line;
  EXPECT_EQ(read_file(records), before);
  EXPECT_EQ(read_file(b.numbers), marked_as(";::"));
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
