// The eight commands against a model device, driven by the link's own procedures.
#include <gtest/gtest.h>

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"

// The programming tool's loop over a few words, then a read of them from the start.
TEST(SimDeviceCommands, ProgrammedWordsReadBack) {
  sim_start("");
  const uint16_t words[] = {0x1234, 0x0000, 0xFFFF, 0xA5A5, 0x8001};
  power_up();
  ASSERT_EQ(reset_address_pointer(&test_link), 1);
  for (uint16_t w : words) {
    ASSERT_EQ(load_data(&test_link, w), 1);
    ASSERT_EQ(program_cycle(&test_link, false), 1);
    EXPECT_EQ(read_cycle(&test_link), w);
    program_cycle(&test_link, true);
    ASSERT_EQ(increment_address(&test_link), 1);
  }
  ASSERT_EQ(load_address(&test_link, 0x0000), 1);
  for (uint16_t w : words) {
    EXPECT_EQ(read_cycle(&test_link), w);
    increment_address(&test_link);
  }
  power_down();

  for (uint16_t a = 0; a < 5; a++) EXPECT_EQ(vp::stored_word(a), words[a]) << a;
  EXPECT_EQ(vp::stored_word(5), 0xFFFF);
  EXPECT_TRUE(vp::violations().empty());
  EXPECT_TRUE(vp::supply_off());
  EXPECT_FALSE(vp::in_programming_mode());
}

TEST(SimDeviceCommands, PointerFollowsResetIncrementAndLoadAddress) {
  sim_start("");
  for (uint16_t a : {0x0000, 0x0001, 0x0100, 0x0101, 0x3FFF}) vp::set_stored_word(a, static_cast<uint16_t>(0x4000 ^ a));
  power_up();
  reset_address_pointer(&test_link);
  EXPECT_EQ(read_address_back(), 0x0000);
  EXPECT_EQ(read_cycle(&test_link), 0x4000);
  EXPECT_EQ(read_cycle(&test_link), 0x4000) << "a read must not move the pointer";
  increment_address(&test_link);
  EXPECT_EQ(read_cycle(&test_link), 0x4001);

  ASSERT_EQ(load_address(&test_link, 0x0100), 1);
  EXPECT_EQ(read_address_back(), 0x0100);
  EXPECT_EQ(read_cycle(&test_link), 0x4100);
  increment_address(&test_link);
  EXPECT_EQ(read_address_back(), 0x0101);
  EXPECT_EQ(read_cycle(&test_link), 0x4101);

  EXPECT_EQ(read_at(0x3FFF), 0x7FFF);
  reset_address_pointer(&test_link);
  EXPECT_EQ(read_address_back(), 0x0000);
  power_down();
  EXPECT_TRUE(vp::violations().empty());
}

// The loaded word stays for every pulse at the pointer, across the reads in between.
TEST(SimDeviceCommands, LoadedWordServesEveryPulse) {
  sim_start("");
  power_up();
  load_address(&test_link, 0x0040);
  ASSERT_EQ(load_data(&test_link, 0x0F0F), 1);
  program_cycle(&test_link, false);
  EXPECT_EQ(read_cycle(&test_link), 0x0F0F);
  program_cycle(&test_link, true);
  EXPECT_EQ(read_cycle(&test_link), 0x0F0F);
  program_cycle(&test_link, true);
  power_down();
  EXPECT_EQ(vp::pulses_at(0x0040), 3u);
  EXPECT_EQ(vp::get_counts().pulses, 3u);
  EXPECT_EQ(vp::stored_word(0x0040), 0x0F0F);
}

// A pulse takes effect when it ends: at end programming or at the next command's first bit.
TEST(SimDeviceCommands, PulseTakesEffectWhenItEnds) {
  sim_start("");
  power_up();
  load_data(&test_link, 0x1200);
  ASSERT_EQ(send_command(&test_link, 8), 1);
  EXPECT_EQ(vp::stored_word(0), 0xFFFF);
  EXPECT_EQ(vp::pulses_at(0), 0u);
  send_command(&test_link, 14);
  EXPECT_EQ(vp::stored_word(0), 0x1200);

  increment_address(&test_link);
  load_data(&test_link, 0x0034);
  send_command(&test_link, 8);
  EXPECT_EQ(vp::stored_word(1), 0xFFFF);
  read_cycle(&test_link);  // its first bit ends the pulse
  EXPECT_EQ(vp::stored_word(1), 0x0034);
  power_down();
  EXPECT_EQ(vp::pulses_at(0), 1u);
  EXPECT_EQ(vp::pulses_at(1), 1u);
}

TEST(SimDeviceCommands, PulseCutBySupplyDropStoresNothing) {
  sim_start("");
  power_up();
  load_data(&test_link, 0x0000);
  send_command(&test_link, 8);
  supply_off(&test_link);
  EXPECT_EQ(vp::stored_word(0), 0xFFFF);
  EXPECT_EQ(vp::pulses_at(0), 0u);
  EXPECT_EQ(vp::get_counts().pulses, 0u);
}

// Pointer and loaded word are lost with programming mode.
TEST(SimDeviceCommands, LeavingProgrammingModeForgetsPointerAndLoadedWord) {
  sim_start("");
  vp::set_stored_word(0, 0x1111);
  vp::set_stored_word(5, 0x5555);
  power_up();
  load_address(&test_link, 5);
  load_data(&test_link, 0x0000);
  power_down();
  power_up();
  EXPECT_EQ(read_cycle(&test_link), 0x1111);
  program_cycle(&test_link, true);  // with the erased word the device starts with
  power_down();
  EXPECT_EQ(vp::stored_word(0), 0x1111);
  EXPECT_EQ(vp::stored_word(5), 0x5555);
  EXPECT_EQ(vp::pulses_at(0), 1u);
}

TEST(SimDeviceCommands, CountsByCommandCode) {
  sim_start("");
  power_up();
  reset_address_pointer(&test_link);
  program_here(0x0000, 2);  // 2, word, 8, 14, 8, 14
  read_cycle(&test_link);
  increment_address(&test_link);
  read_at(0x10);  // 10, word, 4
  read_address_back();
  power_down();
  const vp::counts &c = vp::get_counts();
  EXPECT_EQ(c.commands[0], 1u);
  EXPECT_EQ(c.commands[2], 1u);
  EXPECT_EQ(c.commands[4], 2u);
  EXPECT_EQ(c.commands[6], 1u);
  EXPECT_EQ(c.commands[8], 2u);
  EXPECT_EQ(c.commands[10], 1u);
  EXPECT_EQ(c.commands[12], 1u);
  EXPECT_EQ(c.commands[14], 2u);
  EXPECT_EQ(c.transfers, 13u) << "eleven commands and two words sent";
  EXPECT_EQ(c.pulses, 2u);
}

// The device only answers between the first falling clock edge after a read command and the
// rising edge that ends its 16th bit; a word of zeros shows its bits against the pull-up.
TEST(SimDeviceCommands, AnswerDrivesTheLineOnlyWhileItIsClockedOut) {
  sim_start("");
  vp::set_stored_word(0, 0x0000);
  power_up();
  send_command(&test_link, 4);
  write_data_register(0x09);  // the PC lets go of the line
  EXPECT_TRUE(read_status_register() & 0x40) << "nobody drives yet";
  for (int bit = 0; bit < 16; bit++) {
    write_control_register(0x08);
    EXPECT_FALSE(read_status_register() & 0x40) << "bit " << bit;
    write_control_register(0x09);
    if (bit < 15) {
      EXPECT_FALSE(read_status_register() & 0x40) << "held until the next falling edge, bit " << bit;
    }
  }
  EXPECT_TRUE(read_status_register() & 0x40) << "let go after the 16th bit";
  EXPECT_TRUE(vp::violations().empty());
}
