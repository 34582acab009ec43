// A run killed in the middle of programming leaves the virtual chip as a real part would be
// left: the words programmed before the kill, which the next run finds.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include "tests/support/hex_records.h"
#include "tests/support/tool_process.h"

namespace {

tool_result run_sim(const std::string &tool, const std::vector<std::string> &args, const std::string &settings) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  return run_tool(sim_tool(tool), args, options);
}

// kill=3 ends etchor with SIGKILL at the device's third increment, right after word 2 was
// programmed: the chip file was never written. Whatever the next run is (here a read),
// it finds words 0 to 2 and what the chip held before, and writes them to the chip file.
TEST(SimKilledRun, NextRunFindsTheWordsProgrammedBeforeTheKill) {
  const struct {
    const char *name;
    std::string chip_before;  // "" for no chip file
    std::string type;         // type= of the killed run
    unsigned id;              // identification word afterwards
  } cases[] = {
      {"new device", "", ",type=752", 0x15u << 5},
      {"programmed device", word_record(0x10, {0x00FF}) + HEX_EOF, "", 0x09u << 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    std::string chip = dir + "/dev.hex", hex = dir + "/program.hex";
    if (!c.chip_before.empty()) write_file_bytes(chip, c.chip_before);
    write_file_bytes(hex, word_record(0, {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}) + HEX_EOF);

    tool_result killed = run_sim("etchor", {hex, "1", "0"}, "chip=" + chip + c.type + ",kill=3");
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

}  // namespace
