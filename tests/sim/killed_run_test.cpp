// A run killed in the middle of programming leaves the virtual chip as a real part would be
// left: the words programmed before the kill, which the next run finds.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <string>

#include "tests/support/device_check_counts.h"
#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

// A new PIC17C766's run killed at the programming pass's third increment, after word 2.
const std::string KILLED_AFTER_WORD_2 = std::to_string(check_increments() + 3);

tool_result run_sim(const std::string &tool, const std::vector<std::string> &args, const std::string &settings) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  return run_tool(sim_tool(tool), args, options);
}

// kill= ends etchor with SIGKILL at the third increment of the programming pass (after the
// check's read of the whole part and its 16 configuration locations), right after word 2 was
// programmed: the chip file was never written. Whatever the next run is (here a read),
// it finds words 0 to 2 and what the chip held before, and writes them to the chip file.
TEST(SimKilledRun, NextRunFindsTheWordsProgrammedBeforeTheKill) {
  const struct {
    const char *name;
    std::string chip_before;  // "" for no chip file
    std::string type;         // type= of the killed run
    int words;                // its program memory
    unsigned id;              // identification word afterwards
  } cases[] = {
      {"new device", "", ",type=752", WORDS_OF_752, 0x15u << 5},
      {"programmed device", word_record(0x10, {0x00FF}) + HEX_EOF, "", WORDS_OF_766, 0x09u << 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    std::string chip = dir + "/dev.hex", hex = dir + "/program.hex";
    if (!c.chip_before.empty()) write_file_bytes(chip, c.chip_before);
    // Word 0x10 as the programmed device holds it: the check finds nothing it cannot program over.
    write_file_bytes(hex, word_record(0, {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}) + word_record(0x10, {0x00FF}) +
                              HEX_EOF);

    tool_result killed = run_sim("etchor", {hex, "1", "0"},
                                 "chip=" + chip + c.type + ",kill=" + std::to_string(check_increments(c.words) + 3));
    EXPECT_EQ(killed.signal, SIGKILL) << killed.out;
    EXPECT_TRUE(file_exists(chip + ".journal"));

    tool_result next = run_sim("siphor", {dir + "/read.hex", "1", "0"}, "chip=" + chip);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    std::map<unsigned, unsigned> held = hex_words(read_file(chip));
    EXPECT_EQ(held[0], 0x1111u);
    EXPECT_EQ(held[1], 0x2222u);
    EXPECT_EQ(held[2], 0x3333u);
    EXPECT_EQ(held.count(3), 0u) << "word 3 was never programmed";
    EXPECT_EQ(held.count(0x10), c.chip_before.empty() ? 0u : 1u);
    if (!c.chip_before.empty()) {
      EXPECT_EQ(held[0x10], 0x00FFu);
    }
    EXPECT_EQ(held[0xFDFF], c.id);
    EXPECT_EQ(hex_words(read_file(dir + "/read.hex"))[2], 0x3333u) << "the read saw them too";
    EXPECT_FALSE(file_exists(chip + ".journal")) << "the chip file holds it all now";
  }
}

// A run that ends normally leaves no journal, and one that only reads writes nothing.
TEST(SimKilledRun, NoJournalAfterACompleteRun) {
  std::string dir = make_temp_dir();
  std::string chip = dir + "/dev.hex", hex = dir + "/program.hex";
  write_file_bytes(hex, word_record(0, {0x1234}) + HEX_EOF);
  EXPECT_EQ(run_sim("etchor", {hex, "1", "0"}, "chip=" + chip).status, 0);
  EXPECT_EQ(hex_words(read_file(chip))[0], 0x1234u);
  EXPECT_FALSE(file_exists(chip + ".journal"));
  EXPECT_EQ(run_sim("siphor", {dir + "/read.hex", "1", "0"}, "chip=" + chip + ",kill=1").signal, SIGKILL);
  EXPECT_FALSE(file_exists(chip + ".journal"));
}

// A journal in the format before it named its chip file: an identification record, then
// word records, each kind, 0, address, value and a check, low byte first.
std::string earlier_format_journal(uint16_t id, uint16_t address, uint16_t value) {
  std::string out;
  for (const auto &r : {std::make_tuple('I', uint16_t(0), id), std::make_tuple('W', address, value)}) {
    unsigned char bytes[8] = {static_cast<unsigned char>(std::get<0>(r)), 0};
    for (int i = 0; i < 2; i++) {
      bytes[2 + i] = static_cast<unsigned char>(std::get<1>(r) >> (8 * i));
      bytes[4 + i] = static_cast<unsigned char>(std::get<2>(r) >> (8 * i));
    }
    unsigned sum = 0x5A5A;
    for (int i = 0; i < 6; i++) sum = (sum * 31 + bytes[i]) & 0xFFFF;
    bytes[6] = static_cast<unsigned char>(sum);
    bytes[7] = static_cast<unsigned char>(sum >> 8);
    out.append(reinterpret_cast<const char *>(bytes), 8);
  }
  return out;
}

// A journal belongs to the chip file it was written beside: after the file was deleted or
// another device copied over it, or in the earlier format, it is set aside with a line, and
// the device is the one the chip file holds.
TEST(SimKilledRun, JournalOfAnotherChipFileIsSetAside) {
  const std::string programmed_752 = word_record(0x10, {0x00FF}) + ":020000040001F9\n:02FBFE00A00263\n" + HEX_EOF;
  const struct {
    const char *name;
    bool deleted;             // the chip file removed after the kill
    std::string replacement;  // or this copied over it, unless ""
    bool earlier_format;      // the journal replaced by one in the earlier format
    const char *id;           // identification word the next run reads
  } cases[] = {
      {"chip file deleted", true, "", false, "0x0120"},
      {"another device copied over it", false, programmed_752, false, "0x02a0"},
      {"journal of the earlier format", false, "", true, "0x0120"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    std::string chip = dir + "/dev.hex", hex = dir + "/program.hex", journal = chip + ".journal";
    write_file_bytes(chip, word_record(0x20, {0x0F0F}) + HEX_EOF);
    write_file_bytes(hex, word_record(0, {0x1111, 0x2222, 0x3333, 0x4444}) + word_record(0x20, {0x0F0F}) + HEX_EOF);
    ASSERT_EQ(run_sim("etchor", {hex, "1", "0"}, "chip=" + chip + ",kill=" + KILLED_AFTER_WORD_2).signal, SIGKILL);
    if (c.deleted) unlink(chip.c_str());
    if (!c.replacement.empty()) write_file_bytes(chip, c.replacement);
    if (c.earlier_format) write_file_bytes(journal, earlier_format_journal(0x09 << 5, 0, 0x1111));
    const std::string left = read_file(journal);
    const std::string chip_before = file_exists(chip) ? read_file(chip) : "";

    tool_result next = run_sim("siphor", {dir + "/read.hex", "1", "0"}, "chip=" + chip);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    const std::string note = "PIC17SIM: chip journal " + journal + " was not written for chip file " + chip +
                             " as it is now: not applied, set aside as " + journal + ".1\n";
    EXPECT_EQ(next.err.substr(0, note.size()), note);
    EXPECT_NE(next.out.find(std::string("Device ID = ") + c.id + "\n"), std::string::npos) << next.out;
    std::map<unsigned, unsigned> read = hex_words(read_file(dir + "/read.hex"));
    EXPECT_EQ(read.count(0), 0u) << "the killed run's word 0 reached the device";
    EXPECT_EQ(file_exists(chip) ? read_file(chip) : "", chip_before) << "the chip file was written";
    EXPECT_FALSE(file_exists(journal));
    EXPECT_EQ(read_file(journal + ".1"), left);
  }
}

// A journal cut short in its last record (a full disk) keeps the records before it.
TEST(SimKilledRun, JournalCutShortKeepsItsWholeRecords) {
  std::string dir = make_temp_dir();
  std::string chip = dir + "/dev.hex", hex = dir + "/program.hex", journal = chip + ".journal";
  write_file_bytes(hex, word_record(0, {0x1111, 0x2222, 0x3333, 0x4444}) + HEX_EOF);
  ASSERT_EQ(run_sim("etchor", {hex, "1", "0"}, "chip=" + chip + ",kill=" + KILLED_AFTER_WORD_2).signal, SIGKILL);
  std::string left = read_file(journal);
  ASSERT_GT(left.size(), 3u);
  write_file_bytes(journal, left.substr(0, left.size() - 3));
  tool_result next = run_sim("siphor", {dir + "/read.hex", "1", "0"}, "chip=" + chip);
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  std::map<unsigned, unsigned> held = hex_words(read_file(chip));
  EXPECT_EQ(held[0], 0x1111u);
  EXPECT_EQ(held[1], 0x2222u);
  EXPECT_EQ(held.count(2), 0u) << "the record cut short was applied";
  EXPECT_FALSE(file_exists(journal));
}

}  // namespace
