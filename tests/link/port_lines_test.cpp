// The delay loop, the port table and the two line sequences, register by register.
#include <gtest/gtest.h>

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "tests/link/link_setup.h"

using fake::expected_trace;

TEST(UsecDelay, CallsNullCallExactlyMicrosecondsTimesTheConstant) {
  struct row {
    int16_t microseconds;
    int16_t constant;
    unsigned long calls;
  } rows[] = {
      {0, 1000, 0},
      {3, 1000, 3000},
      {100, 1000, 100000},  // more than 16 bits can count
      {100, 32767, 3276700},
      {100, 0, 0},
      {1, 1, 1},
      {32767, 1, 32767},
  };
  for (const auto &r : rows) {
    start_fake_link(0x00, 0x0D, r.constant);
    usec_delay(r.microseconds);
    EXPECT_EQ(null_call_count, r.calls) << r.microseconds << " us at " << r.constant;
    EXPECT_TRUE(fake::accesses().empty());
  }
}

TEST(Getports, CopiesTheTableInOrderAbsentPortsAsZero) {
  start_fake_link(0x00, 0x0D);
  fake::set_port_table(0x0378, 0x0278, 0x0000);
  getports(baseports);
  EXPECT_EQ(baseports[0], 0x378);
  EXPECT_EQ(baseports[1], 0x278);
  EXPECT_EQ(baseports[2], 0);
  // Copied unjudged, all 16 bits: the start-up reads the entry as unsigned.
  fake::set_port_table(0x03BC, 0x8000, 0xFFFF);
  getports(baseports);
  EXPECT_EQ(baseports[0], 0x3BC);
  EXPECT_EQ(static_cast<uint16_t>(baseports[1]), 0x8000);
  EXPECT_EQ(static_cast<uint16_t>(baseports[2]), 0xFFFF);
  EXPECT_TRUE(fake::accesses().empty());
}

// Clock at rest, control bits 1 to 4 as read, 5 to 7 cleared.
struct control_row {
  uint8_t read;
  uint8_t written;
};
const control_row control_rows[] = {{0xEC, 0x0D}, {0x04, 0x05}, {0x00, 0x01}, {0xFF, 0x1F}, {0x01, 0x01}};

TEST(SetLinesLow, ClearsDataThenRestsTheClockWithoutWaits) {
  for (const auto &r : control_rows) {
    start_fake_link(0xFF, r.read);
    set_lines_low();
    EXPECT_EQ(fake::trace(), expected_trace().write('D', 0x00).read('C', r.read).write('C', r.written).str())
        << "control read as " << int(r.read);
  }
}

TEST(VProg, PowerUpAndPowerDownInOrderWithTheirWaits) {
  for (const auto &r : control_rows) {
    start_fake_link(0x0F, r.read);
    v_prog(1);
    EXPECT_EQ(fake::trace(), expected_trace()
                                 .read('C', r.read)
                                 .write('C', r.written)
                                 .write('D', 0x08)
                                 .wait(3)
                                 .write('D', 0x09)
                                 .wait(20)
                                 .str())
        << "control read as " << int(r.read);
  }
  // Every state other than 1 powers down, also on idle lines.
  for (int state : {0, 2, 3, -1, 0x101}) {
    for (const auto &r : control_rows) {
      start_fake_link(0x00, r.read);
      v_prog(state);
      EXPECT_EQ(fake::trace(), expected_trace()
                                   .read('C', r.read)
                                   .write('C', r.written)
                                   .wait(5)
                                   .write('D', 0x08)
                                   .wait(5)
                                   .write('D', 0x00)
                                   .str())
          << "state " << state << ", control read as " << int(r.read);
    }
  }
}

TEST(DelayConstant, ZeroMakesEveryWaitOfTheLinkVanish) {
  start_fake_link(0x00, 0x0D, 0);
  fake::status_echo(0x1234);
  set_lines_low();
  v_prog(1);
  reset_address_pointer();
  load_address(0xFE00);
  load_data(0x0000);
  program_cycle(1);
  EXPECT_EQ(read_cycle(), 0x1234);
  read_address();
  v_prog(0);
  EXPECT_EQ(null_call_count, 0u);
  EXPECT_FALSE(fake::accesses().empty());
}
