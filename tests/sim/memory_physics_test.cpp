// What the device's memory does with pulses and reads: EPROM cells, the sizes of the types,
// identification, configuration, code protection and words that need more pulses.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "link/device_commands.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/family_types.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"

// The word starts as 0xF0F0 and is pulsed twice, first with a value that clears bits and then with
// one that clears none. The reads go through the link while the part is powered. The last check
// asks the store itself after power_down, so a value that showed only in a read-back would fail
// it.
TEST(SimMemoryPhysics, PulseStoresOldAndLoaded) {
  sim_start("");
  vp::set_stored_word(7, 0xF0F0);
  power_up();
  load_address(&test_link, 7);
  // A pulse ANDs the loaded data into the cell: 0xF0F0 & 0x0FFF gives 0x00F0.
  program_here(0x0FFF);
  EXPECT_EQ(read_cycle(&test_link), 0x00F0) << "cells only go from 1 to 0";
  program_here(0xFFFF);
  EXPECT_EQ(read_cycle(&test_link), 0x00F0);
  power_down();
  EXPECT_EQ(vp::stored_word(7), 0x00F0);
}

// user_words is a count, so it is also the first address beyond the user area: 0x4000 words end at
// 0x3FFF. id is the word expected at 0xFDFF, type in the upper bits and revision in the low five.
struct type_case {
  std::string settings;
  uint16_t user_words;
  uint16_t id;
};

TEST(SimMemoryPhysics, EachTypeHasItsUserAreaAndIdentification) {
  const unsigned revisions[] = {0, 3, 31, 1};  // one for each type in turn
  std::vector<type_case> cases = {{"", 0x4000, 0x09 << 5}};
  for (size_t k = 0; k < std::size(FAMILY_TYPES); k++) {
    const family_type &type = FAMILY_TYPES[k];
    // The modulo lets FAMILY_TYPES be longer than revisions: a fifth type, k = 4, gets revision 0
    // again. For revision 0 the rev= setting is left out, which tests the default.
    unsigned rev = revisions[k % std::size(revisions)];
    std::string settings = "type=" + sim_type_name(type) + (rev == 0 ? "" : ",rev=" + std::to_string(rev));
    cases.push_back({settings, type.program_words, identification_word(type, rev)});
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    sim_start(c.settings);
    uint16_t last = static_cast<uint16_t>(c.user_words - 1);
    power_up();
    load_address(&test_link, last);
    program_here(0x1234);
    EXPECT_EQ(read_cycle(&test_link), 0x1234);
    load_address(&test_link, c.user_words);
    program_here(0x0000);
    EXPECT_EQ(read_cycle(&test_link), 0xFFFF) << "beyond the user area";
    EXPECT_EQ(read_at(0xFDFF), c.id);
    EXPECT_EQ(read_at(0x8000), 0xFFFF);
    // The neighbours of the special locations must read erased: 0xFDFE lies just below the
    // identification word, 0xFE10 just past the 16 configuration locations.
    EXPECT_EQ(read_at(0xFDFE), 0xFFFF);
    EXPECT_EQ(read_at(0xFE10), 0xFFFF);
    power_down();
    EXPECT_EQ(vp::id_word(), c.id);
    EXPECT_EQ(vp::stored_word(last), 0x1234);
    EXPECT_EQ(vp::stored_word(c.user_words), 0xFFFF);
    EXPECT_EQ(vp::pulses_at(c.user_words), 1u) << "the pulse ran, it just had nothing to program";
  }
}

TEST(SimMemoryPhysics, ConfigurationWordReadsOnlyAtItsFirstLocation) {
  sim_start("");
  vp::set_config_word(0x1234);
  power_up();
  EXPECT_EQ(read_at(0xFE00), 0x1234);
  for (uint16_t a = 0xFE01; a <= 0xFE0F; a++)
    EXPECT_EQ(read_at(a), 0xFFFF) << std::hex << a;
  power_down();
}

// The way the programming tool clears configuration bits: a pulse at 0xFE00 + n for each.
TEST(SimMemoryPhysics, PulseAtAConfigurationLocationClearsItsBit) {
  sim_start("");
  power_up();
  load_address(&test_link, 0xFE00);
  for (int n = 0; n < 16; n++) {
    if (n == 0 || n == 3 || n == 15) program_here(0x0000);
    // The increment stands outside the condition so that the pointer stays at 0xFE00 + n for the
    // locations that get no pulse.
    increment_address(&test_link);
  }
  // Bits 0, 3 and 15 are cleared from 0xFFFF: 0xFFFF - 0x0001 - 0x0008 - 0x8000 = 0x7FF6.
  EXPECT_EQ(read_at(0xFE00), 0x7FF6);
  EXPECT_EQ(read_at(0xFE03), 0xFFFF);
  power_down();
  EXPECT_EQ(vp::config_word(), 0x7FF6);
  EXPECT_EQ(vp::pulses_at(0xFE03), 1u);
  EXPECT_EQ(vp::pulses_at(0xFE04), 0u);
}

// The three bits make the mask 0x8050, and one of them left at 1 keeps the device readable. 0x7FBF
// still has bit 4 set, 0x7FEF bit 6 and 0xFFAF bit 15, while 0x7FAF has none of them.
TEST(SimMemoryPhysics, ProtectionNeedsBits4And6And15Clear) {
  const struct {
    uint16_t config;
    bool protects;
  } cases[] = {
      {0xFFFF, false}, {0x7FFF, false}, {0xFFAF, false}, {0x7FBF, false},
      {0x7FEF, false}, {0x7FAF, true},  {0x0000, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.config);
    sim_start("");
    vp::set_config_word(c.config);
    vp::set_stored_word(1, 0x1234);
    power_up();
    uint16_t read = read_at(1);
    load_address(&test_link, 2);
    program_here(0x0000);
    power_down();
    EXPECT_EQ(read != 0x1234, c.protects);
    EXPECT_EQ(vp::stored_word(2), c.protects ? 0xFFFF : 0x0000) << "pulses are ignored when protected";
  }
}

// Every user word of a protected device reads differently from its store, the same way
// each time; the configuration and identification words are not scrambled.
TEST(SimMemoryPhysics, ProtectedDeviceReadsScrambled) {
  sim_start("type=756");
  for (uint32_t a = 0; a < 0x4000; a++) vp::set_stored_word(static_cast<uint16_t>(a), static_cast<uint16_t>(a * 0x0101u));
  vp::set_stored_word(0x3FFE, 0xFFFF);
  vp::set_stored_word(0x3FFF, 0x0000);
  power_up();
  // Protection set the way the programming tool sets it.
  load_address(&test_link, 0xFE04);
  program_here(0x0000);
  load_address(&test_link, 0xFE06);
  program_here(0x0000);
  load_address(&test_link, 0xFE0F);
  program_here(0x0000);
  EXPECT_EQ(read_at(0xFE00), 0x7FAF);
  EXPECT_EQ(read_at(0xFDFF), 0x01 << 5);

  // The loop below reads wherever the pointer stands and compares with word a, so the pointer must
  // be back at 0 after the reads at 0xFE00 and 0xFDFF.
  reset_address_pointer(&test_link);
  uint32_t same = 0;
  uint16_t first_read[4] = {};
  for (uint32_t a = 0; a < 0x4000; a++) {
    uint16_t w = read_cycle(&test_link);
    // Matches are counted rather than checked one by one, so a failure gives one number instead of
    // up to 0x4000 messages.
    if (w == vp::stored_word(static_cast<uint16_t>(a))) same++;
    if (a < 4) first_read[a] = w;
    increment_address(&test_link);
  }
  EXPECT_EQ(same, 0u);
  for (uint16_t a = 0; a < 4; a++) EXPECT_EQ(read_at(a), first_read[a]);
  power_down();
  EXPECT_EQ(vp::stored_word(5), 0x0505) << "the store itself is intact";
}

// Right straight after its pulse, erased at any later read: the verify pass is what finds it.
TEST(SimMemoryPhysics, WeakWordReadsRightOnlyAfterItsPulse) {
  sim_start("weak=5");
  power_up();
  load_address(&test_link, 5);
  program_here(0x1234);
  EXPECT_EQ(read_cycle(&test_link), 0x1234) << "the read-back that follows the pulse";
  EXPECT_EQ(read_cycle(&test_link), 0x1234) << "the pointer has not moved";
  increment_address(&test_link);
  load_address(&test_link, 5);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF) << "after the pointer moved";
  EXPECT_EQ(read_at(4), 0xFFFF);
  // program_here loads no address: the read_at(4) just before left the pointer on word 4, and that
  // is the word this pulse programs.
  program_here(0x0000);
  EXPECT_EQ(read_cycle(&test_link), 0x0000) << "other words hold";
  EXPECT_EQ(read_at(4), 0x0000);
  power_down();
}

struct hard_case {
  const char *settings;
  int stores_at;  // pulse that stores the word, 0 for never
};

// Word 5 gets 30 pulses with the data loaded once. A word that needs 25 pulses still stores, one
// that needs 26 never does, and 30 pulses go past both. In the last case the entry for word 4 must
// not change how word 5 behaves.
TEST(SimMemoryPhysics, HardWordTakesItsPulses) {
  const hard_case cases[] = {
      {"", 1}, {"hard=5:1", 1}, {"hard=5:3", 3}, {"hard=0x5:25", 25}, {"hard=5:26", 0}, {"hard=5:1000", 0},
      {"hard=4:9,hard=5:2", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    sim_start(c.settings);
    power_up();
    load_address(&test_link, 5);
    load_data(&test_link, 0x0000);
    for (int pulse = 1; pulse <= 30; pulse++) {
      program_cycle(&test_link, true);
      // With hard=5:3 pulses 1 and 2 leave 0xFFFF, and from pulse 3 on the word reads 0x0000.
      bool stored = c.stores_at != 0 && pulse >= c.stores_at;
      ASSERT_EQ(read_cycle(&test_link), stored ? 0x0000 : 0xFFFF) << "after pulse " << pulse;
    }
    increment_address(&test_link);
    program_here(0x0000);
    power_down();
    EXPECT_EQ(vp::pulses_at(5), 30u);
    EXPECT_EQ(vp::stored_word(6), 0x0000) << "other words store at once";
  }
}
