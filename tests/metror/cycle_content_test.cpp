// What the timing run times, counted exactly: the same waits and register accesses in every
// cycle whatever the programmer answers, so the figure does not depend on its state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hex/device_image.h"
#include "metror/cycle_timing.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_link.h"
#include "tests/support/fake_port.h"
#include "tests/support/test_link.h"

namespace {

struct programmer_state {
  const char *name;
  std::function<void()> answer;  // sets the fake's status answers
  // The reset that ends the run still breaks off where its echo fails.
  unsigned long reset_us;
  unsigned long reset_accesses;
};

void PrintTo(const programmer_state &s, std::ostream *os) { *os << s.name; }

const programmer_state states[] = {
    {"present", [] { fake::status_echo(); }, 24, 34},
    // An unpowered input buffer reads 0: code 0 still goes through whole.
    {"unpowered", [] { fake::status_fixed(0x87); }, 24, 34},
    // No programmer: the pulled-up line reads 1 and code 0 fails at its first bit.
    {"absent", [] { fake::status_fixed(0xC7); }, 1, 4},
};

class timed_cycle : public testing::TestWithParam<programmer_state> {
 protected:
  void SetUp() override {
    start_fake_link(0x00, 0x0D, 1);
    GetParam().answer();
  }
};

// One register per character, a lower-case letter for a read: what the cycle does to the
// port whatever the values read.
std::string access_pattern(size_t from, size_t count) {
  std::string pattern;
  for (size_t i = from; i < from + count; i++) {
    const fake::access &a = fake::accesses()[i];
    char reg = "DSC"[a.reg];
    pattern += a.write ? reg : static_cast<char>(reg - 'A' + 'a');
  }
  return pattern;
}

TEST_P(timed_cycle, holds_124_us_of_waits_and_34_accesses) {
  const programmer_state &s = GetParam();
  time_programming_cycles(&test_link);
  EXPECT_EQ(null_call_count, TIMED_CYCLES * CYCLE_WAIT_MICROSECONDS + s.reset_us);
  ASSERT_EQ(fake::accesses().size(), TIMED_CYCLES * CYCLE_REGISTER_ACCESSES + s.reset_accesses);
  std::string bits;
  for (int i = 0; i < 8; i++) bits += "DsCC";
  const std::string one_cycle = "cd" + bits;
  for (size_t cycle : {size_t{0}, size_t{1}, size_t{TIMED_CYCLES - 1}})
    EXPECT_EQ(access_pattern(cycle * CYCLE_REGISTER_ACCESSES, CYCLE_REGISTER_ACCESSES), one_cycle) << cycle;
  // Each pulse (with the last bit's 1 us before it) is its cycle's one long wait.
  std::string pulses = "101";
  for (long i = 1; i < TIMED_CYCLES; i++) pulses += " 101";
  EXPECT_EQ(fake::long_waits(50), pulses);
  // Nothing switches the supply on: the data register is only ever given the serial lines.
  for (uint8_t value : fake::written(fake::DATA)) EXPECT_EQ(value & 0x09, 0) << int(value);
}

INSTANTIATE_TEST_SUITE_P(metror, timed_cycle, testing::ValuesIn(states), case_name<programmer_state>);

}  // namespace
