// The delay loop and the line sequences, register by register.
#include <gtest/gtest.h>

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "link/waits.h"
#include "platform/clock.h"
#include "tests/support/fake_link.h"
#include "tests/support/test_link.h"

using fake::expected_trace;

// Runs the delay loop and the line routines on a fake port that records register accesses and
// counts `null_call` calls instead of letting time pass. `start_fake_link` gives the data and
// control registers their first values, optionally sets the delay constant, and begins a new
// record, so it precedes each sequence checked. The line tests compare the whole trace, which
// makes the order of writes and waits matter as much as the values.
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
    usec_delay(&test_link, r.microseconds);
    EXPECT_EQ(null_call_count, r.calls) << r.microseconds << " us at " << r.constant;
    EXPECT_TRUE(fake::accesses().empty());
  }
}

// A port that reads the clock at its access keeps the reading for the wait after it. Kept in
// the future here, so that the start a wait took shows in a lower bound on its length, which
// no scheduling can break; only the forgotten reading's case needs an upper one, 5 s above
// a wait of 40 us.
TEST(UsecDelay, ClockedFromTheReadingItsAccessKeptOnceAndNeverFromAnOlderAccess) {
  const int64_t ahead_ns = 20000000;
  start_fake_link(0x00, 0x0D, 0);
  test_link.waits = WAITS_CLOCKED;

  port_write_byte(PORT_DATA, 0x00);
  // The start is read first: the wait counts from the kept reading, which lies ahead of it.
  int64_t t0 = monotonic_nanoseconds();
  keep_access_reading(t0 + ahead_ns);
  usec_delay(&test_link, 40);
  int64_t t1 = monotonic_nanoseconds();
  usec_delay(&test_link, 40);  // no access between: its own start, or it would overlap the first
  int64_t t2 = monotonic_nanoseconds();
  EXPECT_GE(t1 - t0, ahead_ns + 40000);
  EXPECT_GE(t2 - t1, 40000);

  keep_access_reading(monotonic_nanoseconds() + 10 * INT64_C(1000000000));
  port_write_byte(PORT_DATA, 0x00);  // an access of a port that keeps nothing
  int64_t t3 = monotonic_nanoseconds();
  usec_delay(&test_link, 40);
  int64_t t4 = monotonic_nanoseconds();
  EXPECT_GE(t4 - t3, 40000);
  EXPECT_LT(t4 - t3, 5 * INT64_C(1000000000));

  forget_access_reading();
  test_link.waits = WAITS_COUNTED;
}

// Clock at rest, control bits 1 to 4 as read, 5 to 7 cleared.
struct control_row {
  uint8_t read;
  uint8_t written;
};
// For example 0xEC keeps 0x0C from bits 1 to 4 and gains bit 0 for the resting clock, giving 0x0D.
const control_row control_rows[] = {{0xEC, 0x0D}, {0x04, 0x05}, {0x00, 0x01}, {0xFF, 0x1F}, {0x01, 0x01}};

TEST(SetLinesLow, ClearsDataThenRestsTheClockWithoutWaits) {
  for (const auto &r : control_rows) {
    // Data starts with all bits set, so the write of 0x00 must clear them all, and without reading
    // the register first.
    start_fake_link(0xFF, r.read);
    set_lines_low();
    EXPECT_EQ(fake::trace(), expected_trace().write('D', 0x00).read('C', r.read).write('C', r.written).str())
        << "control read as " << int(r.read);
  }
}

TEST(VProg, PowerUpAndPowerDownInOrderWithTheirWaits) {
  for (const auto &r : control_rows) {
    start_fake_link(0x0F, r.read);
    // Bit 3 of the data register goes up 3 us before bit 0; `supply_off` drops them in the
    // opposite order, 5 us apart.
    supply_on(&test_link);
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
  // The power-down runs whole also on idle lines.
  for (const auto &r : control_rows) {
    start_fake_link(0x00, r.read);
    supply_off(&test_link);
    EXPECT_EQ(fake::trace(), expected_trace()
                                 .read('C', r.read)
                                 .write('C', r.written)
                                 .wait(5)
                                 .write('D', 0x08)
                                 .wait(5)
                                 .write('D', 0x00)
                                 .str())
        << "control read as " << int(r.read);
  }
}

// Each wait is microseconds times the constant, so 0 leaves no calls at all, while the register
// accesses still take place.
TEST(DelayConstant, ZeroMakesEveryWaitOfTheLinkVanish) {
  start_fake_link(0x00, 0x0D, 0);
  // Without a good echo the commands would stop early and their later waits would never be
  // reached.
  fake::status_echo(0x1234);
  set_lines_low();
  supply_on(&test_link);
  reset_address_pointer(&test_link);
  load_address(&test_link, 0xFE00);
  load_data(&test_link, 0x0000);
  program_cycle(&test_link, true);
  EXPECT_EQ(read_cycle(&test_link), 0x1234);
  supply_off(&test_link);
  EXPECT_EQ(null_call_count, 0u);
  // A count of zero would also result if nothing had run; the recorded accesses rule that out.
  EXPECT_FALSE(fake::accesses().empty());
}
