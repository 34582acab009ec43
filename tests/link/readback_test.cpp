// The link's commands against the virtual programmer: what they program reads back. The
// delay loop counts instead of waiting, so the tools' usual constant costs no time.
#include <gtest/gtest.h>

#include <vector>

#include "link/waits.h"
#include "link/device_commands.h"
#include "link/port_lines.h"
#include "sim/virtual_programmer.h"
#include "tests/support/fake_link.h"
#include "tests/support/test_link.h"

namespace {

void power_up_on_the_model(const char *settings) {
  ASSERT_EQ(vp::configure(settings), "");
  start_fake_link(0x00, 0x0C);
  fake::forward_to(vp::read_register, vp::write_register);
  set_lines_low();
  supply_on(&test_link);
  usec_delay(&test_link, 80);
}

}  // namespace

TEST(Readback, ProgrammedWordsReadBackThroughTheLink) {
  power_up_on_the_model("type=756a,rev=3");
  const std::vector<uint16_t> words = {0x1234, 0x0000, 0xABCD, 0x7FFE, 0xFFFF};
  ASSERT_EQ(reset_address_pointer(&test_link), 1);
  for (uint16_t w : words) {
    ASSERT_EQ(load_data(&test_link, w), 1);
    EXPECT_EQ(program_cycle(&test_link, false), 1);
    EXPECT_EQ(read_cycle(&test_link), w);  // the pulse is ended by the read's own command
    EXPECT_EQ(program_cycle(&test_link, true), 1);
    ASSERT_EQ(increment_address(&test_link), 1);
  }
  // A second pass from the start, and a jump to one word.
  ASSERT_EQ(reset_address_pointer(&test_link), 1);
  for (uint16_t w : words) {
    EXPECT_EQ(read_cycle(&test_link), w);
    ASSERT_EQ(increment_address(&test_link), 1);
  }
  ASSERT_EQ(load_address(&test_link, 0x0002), 1);
  EXPECT_EQ(read_cycle(&test_link), 0xABCD);

  // Configuration location 0 programmed to zero clears bit 0 of the configuration word.
  ASSERT_EQ(load_address(&test_link, 0xFE00), 1);
  ASSERT_EQ(load_data(&test_link, 0x0000), 1);
  EXPECT_EQ(program_cycle(&test_link, true), 1);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFE);
  ASSERT_EQ(load_address(&test_link, 0xFDFF), 1);
  EXPECT_EQ(read_cycle(&test_link), (0x11 << 5) | 3);

  supply_off(&test_link);
  set_lines_low();
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty()) << vp::violations().front();
  for (size_t k = 0; k < words.size(); k++) EXPECT_EQ(vp::stored_word(static_cast<uint16_t>(k)), words[k]) << k;
  EXPECT_EQ(vp::stored_word(static_cast<uint16_t>(words.size())), 0xFFFF);
  EXPECT_EQ(vp::config_word(), 0xFFFE);
  // The record saw every access the model did.
  EXPECT_EQ(fake::accesses().size(), vp::get_counts().reads + vp::get_counts().writes);
}

// With the programmer unpowered the echo check is where a missing device shows, and with
// no programmer at all (the line pulled up) a read gives all ones.
TEST(Readback, EchoFailsWithoutAProgrammer) {
  power_up_on_the_model("absent");
  EXPECT_EQ(reset_address_pointer(&test_link), 0);
  EXPECT_EQ(load_data(&test_link, 0x0000), 0);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF);
  supply_off(&test_link);
  EXPECT_TRUE(vp::supply_off());
}
