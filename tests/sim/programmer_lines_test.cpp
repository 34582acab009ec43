// The programmer's registers, supply lines and data line as the port sees them.
#include <gtest/gtest.h>

#include "link/device_commands.h"
#include "hex/device_image.h"
#include "link/port_lines.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"

// Register 0 is data, 1 status and 2 control, numbered as offsets from the port's base.
TEST(SimProgrammerLines, RegistersBeforeTheToolWrites) {
  sim_start("");
  EXPECT_EQ(vp::read_register(0), 0x00);
  EXPECT_EQ(vp::read_register(2), 0xCC) << "what the kernel leaves, bits 6 and 7 reading 1";
  EXPECT_EQ(vp::read_register(1), 0x87);
  EXPECT_TRUE(vp::supply_off());
  // A data register left with the supply on by whoever had the port before.
  sim_start("data=0x0B");
  EXPECT_EQ(vp::read_register(0), 0x0B);
  EXPECT_FALSE(vp::supply_off());
  // Bits 0 and 3 are both on in 0x0B, but bit 0 was already on at the start. The mode needs it to
  // rise, so the device is powered without being in programming mode.
  EXPECT_FALSE(vp::in_programming_mode());
}

TEST(SimProgrammerLines, DataReadsBackAndControlBits6And7ReadOne) {
  sim_start("");
  for (int v : {0x00, 0x5A, 0xA5, 0xFF, 0x09}) {
    vp::write_register(0, static_cast<uint8_t>(v));
    EXPECT_EQ(vp::read_register(0), v);
  }
  // What reads back is the written value with 0xC0 added in: 0x0D gives 0xCD, and 0xEC, which has
  // both bits already, is unchanged.
  const struct {
    uint8_t written, read;
  } control[] = {{0x00, 0xC0}, {0x01, 0xC1}, {0x3F, 0xFF}, {0xC0, 0xC0}, {0xEC, 0xEC}, {0x0D, 0xCD}};
  for (const auto &c : control) {
    vp::write_register(2, c.written);
    EXPECT_EQ(vp::read_register(2), c.read) << std::hex << int(c.written);
  }
}

// Status bit 6 is the data line while the programmer is powered; the other bits never move.
TEST(SimProgrammerLines, StatusShowsTheDataLine) {
  // In the data values, bit 3 is the device supply, bit 1 lets the PC drive the line and bit 2 is
  // the level it drives. 0x0C therefore leaves the line to the pull-up, while 0x0A pulls it to 0.
  const struct {
    uint8_t data;
    bool line;
    const char *what;
  } cases[] = {
      {0x00, false, "unpowered"},
      {0x06, false, "unpowered, though the PC drives a 1"},
      {0x08, true, "powered, nobody drives: the pull-up"},
      {0x0C, true, "data out 1 without drive enable"},
      {0x0A, false, "PC drives 0"},
      {0x0E, true, "PC drives 1"},
      {0x09, true, "programming mode, released"},
      {0x0B, false, "programming mode, PC drives 0"},
      {0x0F, true, "programming mode, PC drives 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sim_start("");
    set_lines_low();
    // The rows with bit 0 on go through the proper supply sequence first, so the write that
    // follows changes only the data line's bits and the mode is already on.
    if (c.data & 0x01) supply_on(&test_link);
    write_data_register(c.data);
    uint8_t status = read_status_register();
    // The mask 0xBF leaves out bit 6, so this holds the remaining bits to 0x87 in every row.
    EXPECT_EQ(status & 0xBF, 0x87);
    EXPECT_EQ((status & 0x40) != 0, c.line);
  }
}

TEST(SimProgrammerLines, ProgrammingModeBeginsWhenBit0RisesWithBit3On) {
  sim_start("");
  const struct {
    uint8_t data;
    bool programming;
  } steps[] = {
      {0x08, false}, {0x09, true}, {0x08, false}, {0x09, true}, {0x01, false},
      {0x09, false},  // bit 3 back while bit 0 stayed on: no rising bit 0
      {0x08, false}, {0x09, true}, {0x00, false}, {0x09, true},  // both at once counts as in order
  };
  // The steps are one sequence on one device: what a value does depends on the one before it. 0x09
  // begins the mode after 0x08 but not after 0x01.
  for (const auto &s : steps) {
    vp::write_register(0, s.data);
    EXPECT_EQ(vp::in_programming_mode(), s.programming) << std::hex << int(s.data);
  }
  vp::write_register(0, 0x00);
  EXPECT_TRUE(vp::supply_off());
  // Bit 0 alone, without bit 3, is enough for the supply to count as on.
  vp::write_register(0, 0x01);
  EXPECT_FALSE(vp::supply_off());
}

// Nothing on the port: the line reads 1 whatever the PC does, and no device answers.
TEST(SimProgrammerLines, AbsentProgrammer) {
  sim_start("absent");
  // 0xC7 is the fixed 0x87 with bit 6 set, and it must stay so even when 0x0B drives a 0.
  EXPECT_EQ(read_status_register(), 0xC7);
  power_up();
  EXPECT_EQ(read_status_register(), 0xC7);
  write_data_register(0x0B);
  EXPECT_EQ(read_status_register(), 0xC7);
  EXPECT_FALSE(vp::in_programming_mode());
  EXPECT_EQ(reset_address_pointer(&test_link), 0) << "a 0 bit comes back as 1";
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF);
  EXPECT_EQ(load_data(&test_link, 0x0000), 0);
  program_cycle_ignore_errors(&test_link, true);
  power_down();
  EXPECT_EQ(vp::stored_word(0), 0xFFFF);
  // Transfers count only in programming mode, which is never entered here, so the attempts above
  // leave no trace.
  EXPECT_EQ(vp::get_counts().transfers, 0u);
  EXPECT_TRUE(vp::violations().empty());
}

// Without the setting only the first port exists, at 0x378. Addresses may be hexadecimal or
// decimal, 888 being 0x378, and a 0 keeps its place so that later ports do not move up.
TEST(SimProgrammerLines, PortTableFromPortsSetting) {
  const struct {
    const char *settings;
    uint16_t ports[3];
  } cases[] = {
      {"", {0x378, 0, 0}},
      {"ports=0x278,0x3BC,0x378", {0x278, 0x3BC, 0x378}},
      {"ports=0,888,0", {0, 0x378, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    sim_start(c.settings);
    uint16_t ports[3];
    vp::port_table(ports);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ports[i], c.ports[i]) << "LPT" << i + 1;
  }
}
