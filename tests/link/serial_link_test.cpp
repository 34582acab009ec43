// The three transfers register by register: values, order, waits and the echo check.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "link/serial_link.h"
#include "tests/support/fake_link.h"
#include "tests/support/test_link.h"

using fake::expected_trace;
using bytes = std::vector<uint8_t>;

namespace {

// With the device echoing, status reads 0x87 plus bit 6.
uint8_t echo_of(uint8_t data) { return (data & 0x04) ? 0xC7 : 0x87; }

// Joins `times` copies of the pattern end to end, so {0x0C, 0x0D} twice gives 0C 0D 0C 0D. A count
// of 0 gives an empty list.
bytes repeated(bytes pattern, int times) {
  bytes out;
  for (int i = 0; i < times; i++) out.insert(out.end(), pattern.begin(), pattern.end());
  return out;
}

// Takes `a` by value and appends to that copy, so the caller's list stays as it was and
// temporaries can be passed.
bytes cat(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Status values that make read_data receive `word`, least significant bit first.
std::vector<uint8_t> line_for(uint16_t word, uint8_t one = 0x40, uint8_t zero = 0x00) {
  std::vector<uint8_t> out;
  // Entry i answers the i-th status read, so 0x0001 gives one `one` followed by fifteen `zero`.
  // The two values can carry other status bits as well, to show that these are ignored.
  for (int i = 0; i < 16; i++) out.push_back(((word >> i) & 1) ? one : zero);
  return out;
}

}  // namespace

TEST(SendCommand, CommandEightRegisterByRegister) {
  start_fake_link(0x09, 0x0D);
  fake::status_echo();
  ASSERT_EQ(send_command(&test_link, 8), 1);
  expected_trace t;
  t.read('C', 0x0D).read('D', 0x09);
  // Bits go out least significant first: 8 is 00001000 in binary, so the fourth bit sent is the
  // only 1.
  for (int bit : {0, 0, 0, 1, 0, 0, 0, 0}) {
    // The register held 0x09. Bit 1 is set for every bit sent, giving 0x0B, and bit 2 carries the
    // value, giving 0x0F for a 1.
    uint8_t d = bit ? 0x0F : 0x0B;
    // In a command the data bit is put out and its echo read while the clock is still at 1. The
    // low and high pulse follows only once the echo agrees.
    t.write('D', d).wait(1).read('S', echo_of(d)).write('C', 0x0C).wait(1).write('C', 0x0D).wait(1);
  }
  // Comparing the whole trace also catches an extra access, a missing wait or a swapped pair,
  // which checks on single registers would let through.
  EXPECT_EQ(fake::trace(), t.str());
}

TEST(SendData, WordRegisterByRegister) {
  start_fake_link(0x0B, 0x0D);
  fake::status_echo();
  ASSERT_EQ(send_data(&test_link, 0x8001), 1);
  expected_trace t;
  t.read('C', 0x0D).read('D', 0x0B).wait(40);
  for (int i = 0; i < 16; i++) {
    // 0x8001 has ones only at its two ends, so a lost, extra or shifted bit changes the trace.
    uint8_t d = (i == 0 || i == 15) ? 0x0F : 0x0B;
    // A word differs from a command here: the clock falls before the data bit is put out, and
    // rises again only after the echo has been read.
    t.wait(1).write('C', 0x0C).write('D', d).wait(1).read('S', echo_of(d)).write('C', 0x0D).wait(1);
  }
  t.wait(40);
  EXPECT_EQ(fake::trace(), t.str());
}

// The sent values come from the registers as read: data with bits 1 and 2 cleared (the
// supply lines and bits 4 to 7 carried over), control with bit 0 pulsed and 5 to 7 cleared.
TEST(SendTransfers, RegisterValuesFollowWhatTheRegistersHeld) {
  // `data` and `control` are what the registers hold before the transfer. For example, control
  // 0x3F loses bit 5 to become 0x1F, so its pulses are 0x1E and 0x1F; data 0xF9 becomes 0xFB for a
  // 0 and 0xFF for a 1.
  struct row {
    uint8_t data, control;
    bool word;  // send_data, else send_command
    uint16_t value;
    bytes data_writes;
    uint8_t clock_low, clock_high;
    const char *seen;
  } rows[] = {
      {0x09, 0x0D, false, 0x100, repeated({0x0B}, 8), 0x0C, 0x0D, "cmd:00"},  // low 8 bits only
      {0x0F, 0xEC, false, 0xFF, repeated({0x0F}, 8), 0x0C, 0x0D, "cmd:FF"},
      {0x00, 0x0D, false, 0x0E, {0x02, 0x06, 0x06, 0x06, 0x02, 0x02, 0x02, 0x02}, 0x0C, 0x0D, "cmd:0E"},
      {0xF9, 0x3F, false, 0x0A, {0xFB, 0xFF, 0xFB, 0xFF, 0xFB, 0xFB, 0xFB, 0xFB}, 0x1E, 0x1F, "cmd:0A"},
      {0x0B, 0x09, true, 0xFE00, cat(repeated({0x0B}, 9), repeated({0x0F}, 7)), 0x08, 0x09, "word:FE00"},
      {0x0D, 0x0C, true, 0xFFFF, repeated({0x0F}, 16), 0x0C, 0x0D, "word:FFFF"},
      {0x00, 0xFF, true, 0x0001, cat({0x06}, repeated({0x02}, 15)), 0x1E, 0x1F, "word:0001"},
  };
  for (const auto &r : rows) {
    // The casts make the uint8_t fields print as numbers; streamed directly they would appear as
    // characters.
    SCOPED_TRACE(testing::Message() << "data " << int(r.data) << ", control " << int(r.control) << ", value "
                                    << r.value);
    start_fake_link(r.data, r.control);
    fake::status_echo();
    EXPECT_EQ(r.word ? send_data(&test_link, r.value) : send_command(&test_link, r.value), 1);
    EXPECT_EQ(fake::written(fake::DATA), r.data_writes);
    // Each bit writes control twice, low then high: 8 pairs for a command and 16 for a word.
    EXPECT_EQ(fake::written(fake::CONTROL), repeated({r.clock_low, r.clock_high}, r.word ? 16 : 8));
    EXPECT_EQ(fake::transfers(), r.seen);
  }
}

// An echo that differs ends the transfer at that bit: no more bits, no closing wait, the
// clock at rest after a command and at 0 after a word.
TEST(SendTransfers, EchoFailureStopsAtTheFailingBit) {
  struct row {
    const char *label;
    std::function<int()> send;
    uint8_t status;  // read throughout
    int result;
    // Counts up to and including the failing bit. Command 8 passes three zeros and fails on its
    // fourth bit: 4 data writes and 3 full pulses, 6 control writes. Word 0x8000 fails on its last
    // bit: 15 full pulses and the falling edge of the sixteenth, 31 control writes.
    size_t data_writes, control_writes;
  } rows[] = {
      {"command 0, line at 0", [] { return send_command(&test_link, 0); }, 0x00, 1, 8, 16},
      {"command 8, line at 0", [] { return send_command(&test_link, 8); }, 0x00, 0, 4, 6},
      {"command 0x80, line at 0", [] { return send_command(&test_link, 0x80); }, 0x00, 0, 8, 14},
      {"command 1, line at 1", [] { return send_command(&test_link, 1); }, 0x40, 0, 2, 2},
      {"command 0xFF, line at 1", [] { return send_command(&test_link, 0xFF); }, 0x40, 1, 8, 16},
      {"command 0, other status bits set", [] { return send_command(&test_link, 0); }, 0xBF, 1, 8, 16},
      {"word 1, line at 0", [] { return send_data(&test_link, 1); }, 0x00, 0, 1, 1},
      {"word 0x8000, line at 0", [] { return send_data(&test_link, 0x8000); }, 0x00, 0, 16, 31},
      {"word 0xFFFF, line at 1", [] { return send_data(&test_link, 0xFFFF); }, 0x40, 1, 16, 32},
      {"word 0xFFFE, line at 1", [] { return send_data(&test_link, 0xFFFE); }, 0x40, 0, 1, 1},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.label);
    // Each row needs a newly started link, because the counts below must cover one transfer only.
    start_fake_link(0x09, 0x0D);
    // The line never follows what is sent, so only a value whose bits all equal status bit 6 gets
    // through.
    fake::status_fixed(r.status);
    EXPECT_EQ(r.send(), r.result);
    EXPECT_EQ(fake::written(fake::DATA).size(), r.data_writes);
    EXPECT_EQ(fake::written(fake::CONTROL).size(), r.control_writes);
    // Every bit put out is checked by exactly one status read, the failing one included.
    EXPECT_EQ(fake::reads_of(fake::STATUS), r.data_writes);
    const auto &record = fake::accesses();
    if (r.result == 0) {
      // The failing status read is the last access and nothing is waited after it.
      EXPECT_EQ(record.back().reg, unsigned(fake::STATUS));
      // Each access is recorded with the wait count at that moment. If the count still matches, no
      // wait came later.
      EXPECT_EQ(record.back().calls, null_call_count);
    }
  }
}

TEST(SendCommand, FailsAtItsFourthBitAfterThreeClockPulses) {
  start_fake_link(0x09, 0x0D);
  fake::status_fixed(0x00);
  EXPECT_EQ(send_command(&test_link, 8), 0);
  expected_trace t;
  t.read('C', 0x0D).read('D', 0x09);
  for (int i = 0; i < 3; i++)
    t.write('D', 0x0B).wait(1).read('S', 0x00).write('C', 0x0C).wait(1).write('C', 0x0D).wait(1);
  // The fourth bit is put out and read back as 0, and the transfer ends before its clock pulse
  // starts.
  t.write('D', 0x0F).wait(1).read('S', 0x00);
  EXPECT_EQ(fake::trace(), t.str());
}

TEST(SendData, FailsAtItsFirstBitAfterTheLeadWaitWithTheClockAtZero) {
  start_fake_link(0x09, 0x0D);
  fake::status_fixed(0x00);
  EXPECT_EQ(send_data(&test_link, 1), 0);
  EXPECT_EQ(fake::trace(), expected_trace()
                               .read('C', 0x0D)
                               .read('D', 0x09)
                               .wait(40)
                               .wait(1)
                               .write('C', 0x0C)
                               .write('D', 0x0F)
                               .wait(1)
                               .read('S', 0x00)
                               .str());
}

TEST(ReadData, WordRegisterByRegister) {
  start_fake_link(0x0B, 0x0D);
  std::vector<uint8_t> line = line_for(0xA5C3);
  fake::status_queue(line, 0x00);
  EXPECT_EQ(read_data(&test_link), 0xA5C3);
  expected_trace t;
  // Bit 1 of the data register is cleared before the first clock pulse, 0x0B becoming 0x09, and
  // the other bits are kept.
  t.wait(1).read('D', 0x0B).write('D', 0x09).wait(60);
  // Each bit is sampled while the clock is low, before the rising edge.
  for (uint8_t s : line) t.write('C', 0x08).wait(1).read('S', s).write('C', 0x09).wait(1);
  // The data register is read a second time and bit 1 is set in that value, so 0x09 goes back to
  // 0x0B.
  t.wait(40).read('D', 0x09).write('D', 0x0B);
  EXPECT_EQ(fake::trace(), t.str());
}

// While receiving, control bits 1 to 5 come from the data value, not from the control
// register, which is not even read.
TEST(ReadData, RegisterValuesComeFromTheDataRegister) {
  struct row {
    uint8_t data, control;
    // All four follow from `data`. With 0xFF, clearing bit 1 gives 0xFD; its bits 1 to 5 give 0x3C
    // for the low clock and 0x3D for the high one; setting bit 1 again ends at 0xFF.
    uint8_t release, clock_low, clock_high, end;
  } rows[] = {
      {0x09, 0x0D, 0x09, 0x08, 0x09, 0x0B},
      {0x0B, 0x0D, 0x09, 0x08, 0x09, 0x0B},
      {0x0F, 0x0D, 0x0D, 0x0C, 0x0D, 0x0F},  // last bit sent was a 1
      {0x00, 0xEC, 0x00, 0x00, 0x01, 0x02},  // supply off: data bits 0 and 3 stay 0
      {0xFF, 0x00, 0xFD, 0x3C, 0x3D, 0xFF},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << "data " << int(r.data) << ", control " << int(r.control));
    start_fake_link(r.data, r.control);
    // The word received does not matter here: receiving has no echo check, so all 16 pulses are
    // made whatever status reads.
    read_data(&test_link);
    EXPECT_EQ(fake::written(fake::DATA), (bytes{r.release, r.end}));
    EXPECT_EQ(fake::written(fake::CONTROL), repeated({r.clock_low, r.clock_high}, 16));
    EXPECT_EQ(fake::reads_of(fake::CONTROL), 0u);
  }
}

TEST(ReadData, FirstBitReceivedEndsInBitZeroAndOnlyStatusBitSixCounts) {
  struct row {
    std::vector<uint8_t> line;
    uint16_t word;
  } rows[] = {
      {std::vector<uint8_t>(16, 0x40), 0xFFFF},
      {std::vector<uint8_t>(16, 0x00), 0x0000},
      {std::vector<uint8_t>(16, 0xBF), 0x0000},
      {line_for(0x0001), 0x0001},
      {line_for(0x8000), 0x8000},
      {line_for(0x1234, 0x7F, 0x3F), 0x1234},
  };
  for (const auto &r : rows) {
    start_fake_link(0x09, 0x0D);
    fake::status_queue(r.line, 0x00);
    EXPECT_EQ(read_data(&test_link), r.word);
    // One read per bit: a second look at the line would use up the answer meant for the next bit.
    EXPECT_EQ(fake::reads_of(fake::STATUS), 16u);
  }
}
