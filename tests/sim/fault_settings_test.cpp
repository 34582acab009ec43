// The switches that make the virtual hardware fail, press keys or check real time.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "console/keyboard.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"

TEST(SimFailSetting, CommandIsNotEchoed) {
  sim_start("fail=2");
  power_up();
  EXPECT_EQ(reset_address_pointer(&test_link), 1);
  EXPECT_EQ(increment_address(&test_link), 0) << "transfer 2";
  EXPECT_EQ(vp::get_counts().commands[6], 0u) << "not a bit of it reached the device";
  EXPECT_EQ(increment_address(&test_link), 1) << "the lost transfer was sent all the same: this is transfer 3";
  EXPECT_EQ(vp::get_counts().transfers, 3u);
  power_down();
}

TEST(SimFailSetting, DataWordIsNotEchoed) {
  sim_start("fail=3");
  power_up();
  EXPECT_EQ(reset_address_pointer(&test_link), 1);
  EXPECT_EQ(load_data(&test_link, 0x1234), 0) << "the command is transfer 2, the word transfer 3";
  EXPECT_EQ(vp::get_counts().commands[2], 1u);
  power_down();
  EXPECT_EQ(vp::stored_word(0), 0xFFFF);
}

// Only transfers in programming mode count; one given up at its first bit counts when the
// supply goes off, and a fault waiting for a transfer that never began goes with the mode.
TEST(SimFailSetting, NumbersTransfersInProgrammingModeOnly) {
  sim_start("fail=1,fail=3");
  set_lines_low();
  for (int i = 0; i < 3; i++) send_command(&test_link, 6);  // unpowered, as the calibration tool's timing run
  supply_on(&test_link);
  EXPECT_EQ(reset_address_pointer(&test_link), 0) << "transfer 1";
  supply_off(&test_link);
  EXPECT_EQ(vp::get_counts().transfers, 1u);
  supply_on(&test_link);
  EXPECT_EQ(reset_address_pointer(&test_link), 1) << "transfer 2";
  supply_off(&test_link);
  supply_on(&test_link);
  EXPECT_EQ(reset_address_pointer(&test_link), 1) << "fault 3 went with the mode before its transfer began";
  power_down();
  EXPECT_EQ(vp::get_counts().transfers, 3u);
}

// A read whose command was lost still clocks 16 bits: the device takes them as commands, and
// the fault does not spill over onto the transfers after it.
TEST(SimFailSetting, LostReadCommandIsOneFault) {
  sim_start("fail=2");
  power_up();
  EXPECT_EQ(reset_address_pointer(&test_link), 1);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF) << "nobody drives the line";
  EXPECT_EQ(increment_address(&test_link), 1);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF);
  EXPECT_EQ(vp::get_counts().commands[6], 1u);
  power_down();
}

// Every bit of a word whose echo is good reaches the device whatever fail= holds for later.
TEST(SimFailSetting, LaterFaultLeavesEarlierTransfersAlone) {
  sim_start("fail=100");
  power_up();
  load_address(&test_link, 3);
  program_here(0x0000);
  EXPECT_EQ(read_cycle(&test_link), 0x0000);
  power_down();
  EXPECT_EQ(vp::stored_word(3), 0x0000);
}

namespace {
std::vector<int> keys_pressed;
void record_key(int key) { keys_pressed.push_back(key); }
}  // namespace

TEST(SimKeySetting, KeyArrivesRightAfterTheNthIncrement) {
  sim_start("key=2,key=4");
  keys_pressed.clear();
  vp::set_key_sink(record_key);
  set_lines_low();
  send_command(&test_link, 6);  // unpowered: the device decodes nothing
  supply_on(&test_link);
  const size_t keys_after[] = {0, 1, 1, 2, 2};
  for (size_t expected : keys_after) {
    increment_address(&test_link);
    EXPECT_EQ(keys_pressed.size(), expected);
  }
  power_down();
  vp::set_key_sink(keyboard_inject);
  EXPECT_EQ(keys_pressed, std::vector<int>({'k', 'k'}));
}

namespace {
double fake_now = 0;
double fake_clock() { return fake_now; }

// Supply on with the given real-time waits, the clock then kept still.
void timed_power_up(double supply_wait, double first_command_wait) {
  set_lines_low();
  fake_now = 1000;
  write_data_register(0x08);
  fake_now += supply_wait;
  write_data_register(0x09);
  fake_now += first_command_wait;
}

// The clock stands still between these steps, so every wait but the ones set here is 0 us
// and short: only the kinds a test sets are looked at.
size_t violations_of(const std::vector<std::string> &starts) {
  size_t n = 0;
  for (const std::string &v : vp::violations())
    for (const std::string &start : starts) n += v.rfind(start, 0) == 0;
  return n;
}
const std::vector<std::string> power_up_kinds = {"programming voltage on ", "first clock edge "};
}  // namespace

class SimStrictSetting : public testing::Test {
 protected:
  void SetUp() override { vp::set_time_source(fake_clock); }
  void TearDown() override { vp::set_time_source(nullptr); }
};

// At delay 0 every wait vanishes: the pulse takes no time at all.
TEST_F(SimStrictSetting, PulseTooShortDoesNotProgram) {
  sim_start("strict");
  timed_power_up(3, 100);
  load_data(&test_link, 0x0000);
  program_cycle(&test_link, true);
  EXPECT_EQ(read_cycle(&test_link), 0xFFFF);
  EXPECT_EQ(vp::pulses_at(0), 0u);

  send_command(&test_link, 8);
  fake_now += 99.5;
  send_command(&test_link, 14);
  EXPECT_EQ(vp::stored_word(0), 0xFFFF);

  send_command(&test_link, 8);
  fake_now += 100;
  send_command(&test_link, 14);
  EXPECT_EQ(vp::stored_word(0), 0x0000);
  EXPECT_EQ(vp::pulses_at(0), 1u);
  power_down();
  ASSERT_EQ(violations_of({"programming pulse "}), 2u);
  EXPECT_TRUE(violation_logged("programming pulse of 0.0 us at 0x0000, less than 100 us: not programmed"));
  EXPECT_TRUE(violation_logged("programming pulse of 99.5 us at 0x0000, less than 100 us: not programmed"));
}

TEST_F(SimStrictSetting, PowerUpWaitsAreChecked) {
  const struct {
    double supply_wait, first_command_wait;
    const char *violation;  // nullptr for none
  } cases[] = {
      {3, 100, nullptr},
      {50, 200, nullptr},
      {2.5, 100, "programming voltage on 2.5 us after the device supply, less than 3 us"},
      {3, 99, "first clock edge 99.0 us after the programming voltage came on, less than 100 us"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.supply_wait);
    sim_start("strict");
    timed_power_up(c.supply_wait, c.first_command_wait);
    reset_address_pointer(&test_link);
    power_down();
    if (c.violation == nullptr) {
      EXPECT_EQ(violations_of(power_up_kinds), 0u);
    } else {
      ASSERT_EQ(violations_of(power_up_kinds), 1u);
      EXPECT_TRUE(violation_logged(c.violation));
    }
  }
}

// Without strict nothing looks at time.
TEST_F(SimStrictSetting, OffByDefault) {
  sim_start("");
  timed_power_up(0, 0);
  program_here(0x0000);
  power_down();
  EXPECT_EQ(vp::stored_word(0), 0x0000);
  EXPECT_TRUE(vp::violations().empty());
}

// The real clock: a pulse held for longer than 100 us by the monotonic clock programs.
TEST(SimStrictSettingRealClock, LongPulseProgramsByTheMonotonicClock) {
  sim_start("strict");
  power_up();
  load_data(&test_link, 0x0000);
  send_command(&test_link, 8);
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do clock_gettime(CLOCK_MONOTONIC, &now);
  while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 200000L);
  send_command(&test_link, 14);
  power_down();
  EXPECT_EQ(vp::stored_word(0), 0x0000);
  EXPECT_FALSE(violation_logged("programming pulse"));
}
