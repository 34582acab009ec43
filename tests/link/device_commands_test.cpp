// The command wrappers: the codes they send, the waits around them and which echo results
// count. The fake device echoes every bit and answers reads with 0x1234.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "link/device_commands.h"
#include "link/serial_link.h"
#include "tests/support/fake_link.h"
#include "tests/support/test_link.h"

using bytes = std::vector<uint8_t>;

namespace {

struct wrapper_row {
  const char *label;
  std::function<int()> call;
  const char *seen;        // what the device saw clocked in and out
  unsigned long total_us;  // all waits of the operation
  const char *long_waits;  // the waits of 10 us or more, in order
  int result;
};

void check(const wrapper_row &r) {
  SCOPED_TRACE(r.label);
  EXPECT_EQ(r.call(), r.result);
  EXPECT_EQ(fake::transfers(), r.seen);
  EXPECT_EQ(null_call_count, r.total_us * 1000);
  EXPECT_EQ(fake::long_waits(10), r.long_waits);
}

}  // namespace

// A wait of 40 us between a code and its word shows as 41 + 41 (the code's last 1 us, the
// word's own 40 us lead); a word that follows at once shows only the lead.
TEST(DeviceCommands, CodesAndWaitsWhenEveryBitIsEchoed) {
  const wrapper_row rows[] = {
      {"reset_address_pointer", [] { return reset_address_pointer(&test_link); }, "cmd:00", 64, "41", 1},
      {"increment_address", [] { return increment_address(&test_link); }, "cmd:06", 64, "41", 1},
      {"load_address(0xFE00)", [] { return load_address(&test_link, 0xFE00); }, "cmd:0A word:FE00", 192, "41 41 41", 1},
      {"load_address(0xFDFF)", [] { return load_address(&test_link, 0xFDFF); }, "cmd:0A word:FDFF", 192, "41 41 41", 1},
      {"load_data(0xBEEF)", [] { return load_data(&test_link, 0xBEEF); }, "cmd:02 word:BEEF", 152, "41 41", 1},
      {"read_cycle", [] { return int(read_cycle(&test_link)); }, "cmd:04 read:1234", 157, "60 41", 0x1234},
      {"program_cycle(no end)", [] { return program_cycle(&test_link, false); }, "cmd:08", 124, "101", 1},
      {"program_cycle(end)", [] { return program_cycle(&test_link, true); }, "cmd:08 cmd:0E", 148, "101", 1},
      {"program_cycle_ignore_errors(no end)", [] { program_cycle_ignore_errors(&test_link, false); return 1; }, "cmd:08", 124, "101", 1},
      {"program_cycle_ignore_errors(end)", [] { program_cycle_ignore_errors(&test_link, true); return 1; }, "cmd:08 cmd:0E", 148, "101",
       1},
      {"program_cycle_whole", [] { return program_cycle_whole(&test_link); }, "cmd:08", 124, "101", 1},
  };
  for (const auto &r : rows) {
    start_fake_link(0x09, 0x0D);
    fake::status_echo(0x1234);
    check(r);
  }
}

// The device inverts every bit sent, so every code and word fails at its first bit
// ("bits:0": the transfer began and clocked nothing in); reads still get 0x1234.
TEST(DeviceCommands, WhichEchoFailuresCountAndWhatFollowsThem) {
  const wrapper_row rows[] = {
      {"reset_address_pointer waits whatever the result", [] { return reset_address_pointer(&test_link); }, "bits:0", 41, "40",
       0},
      {"increment_address waits whatever the result", [] { return increment_address(&test_link); }, "bits:0", 41, "40", 0},
      {"load_address waits, then sends no word", [] { return load_address(&test_link, 0xFE00); }, "bits:0", 41, "40", 0},
      {"load_data returns at once", [] { return load_data(&test_link, 0xFE00); }, "bits:0", 1, "", 0},
      {"read_cycle still receives", [] { return int(read_cycle(&test_link)); }, "bits:0 read:1234", 134, "60 41", 0x1234},
      {"program_cycle(end) stops at code 8", [] { return program_cycle(&test_link, true); }, "bits:0", 1, "", 0},
      {"program_cycle_ignore_errors(no end) cannot fail", [] { program_cycle_ignore_errors(&test_link, false); return 1; }, "bits:0", 101,
       "100", 1},
      {"program_cycle_ignore_errors(end) still starts code 14", [] { program_cycle_ignore_errors(&test_link, true); return 1; },
       "bits:0 bits:0", 102, "100", 1},
      {"program_cycle_whole sends all 8 bits", [] { return program_cycle_whole(&test_link); }, "cmd:08", 124, "101", 0},
  };
  for (const auto &r : rows) {
    start_fake_link(0x09, 0x0D);
    fake::status_echo(0x1234, true);
    check(r);
  }
}

// The line stuck at 0: code 8 gets through three bits before it fails, unless sent whole.
TEST(DeviceCommands, ProgramCycleWhoseCodeEightFailsLateSendsNothingMore) {
  start_fake_link(0x09, 0x0D);
  fake::status_fixed(0x00);
  check({"program_cycle(end)", [] { return program_cycle(&test_link, true); }, "bits:3", 10, "", 0});
  start_fake_link(0x09, 0x0D);
  fake::status_fixed(0x00);
  check({"program_cycle_whole", [] { return program_cycle_whole(&test_link); }, "cmd:08", 124, "101", 0});
}

// The word's own result counts once the code has gone through.
TEST(DeviceCommands, AFailedWordAfterAGoodCodeIsTheResult) {
  std::vector<uint8_t> code_10 = {0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00};
  std::vector<uint8_t> code_2 = {0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  start_fake_link(0x09, 0x0D);
  fake::status_queue(code_10, 0x00);
  check({"load_address(0xFE01)", [] { return load_address(&test_link, 0xFE01); }, "cmd:0A bits:0", 106, "41 41", 0});
  start_fake_link(0x09, 0x0D);
  fake::status_queue(code_2, 0x00);
  check({"load_data(0x0001)", [] { return load_data(&test_link, 0x0001); }, "cmd:02 bits:0", 66, "41", 0});
}

// A complete read of one word with the supply on, as the sequences make it.
TEST(DeviceCommands, ReadCycleRegisterValues) {
  start_fake_link(0x09, 0x0D);
  fake::status_echo(0xC0DE);
  EXPECT_EQ(read_cycle(&test_link), 0xC0DE);
  bytes data = {0x0B, 0x0B, 0x0F, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x09, 0x0B};
  EXPECT_EQ(fake::written(fake::DATA), data);
  bytes control;
  for (int i = 0; i < 8; i++) control.insert(control.end(), {0x0C, 0x0D});
  for (int i = 0; i < 16; i++) control.insert(control.end(), {0x08, 0x09});
  EXPECT_EQ(fake::written(fake::CONTROL), control);
  // The receive leaves 0x09 in the control register, and the next code pulses from it.
  EXPECT_EQ(increment_address(&test_link), 1);
  bytes all = fake::written(fake::CONTROL);
  bytes after(all.begin() + static_cast<long>(control.size()), all.end());
  bytes pulses;
  for (int i = 0; i < 8; i++) pulses.insert(pulses.end(), {0x08, 0x09});
  EXPECT_EQ(after, pulses);
}
