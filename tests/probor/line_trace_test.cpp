// The line test's register trace on the recording fake: each step's lines, Vpp never on
// without Vdd, the supply off in the power-down order, and every line low at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/port_lines.h"
#include "console/keyboard.h"
#include "probor/line_test.h"
#include "tests/support/fake_link.h"

namespace {

TEST(LineTrace, StepsSetOneLineAtATime) {
  start_fake_link(0x00, 0x0D);
  // Looped back, as with an empty socket: data in follows data out while the drive is on.
  fake::status_echo(0xFFFF);
  for (int k = 0; k < LINE_STEPS; k++) keyboard_inject('k');
  ASSERT_TRUE(run_line_steps(&test_link));

  // Data register: Vdd, then Vdd and Vpp held while the clock and the drive are tried (each
  // step writes its lines), then the power-down, Vpp first, and the idle lines.
  const uint8_t supplies = DATA_VDD | DATA_VPP;
  const std::vector<uint8_t> expected = {DATA_VDD, supplies, supplies, supplies,
                                         supplies | DATA_DRIVE | DATA_OUT, supplies | DATA_DRIVE, supplies,
                                         DATA_VDD, 0x00, 0x00};
  std::vector<uint8_t> data = fake::written(fake::DATA);
  EXPECT_EQ(data, expected);
  for (uint8_t v : data) {
    EXPECT_FALSE((v & DATA_VPP) && !(v & DATA_VDD)) << "Vpp without Vdd in 0x" << std::hex << unsigned(v);
  }

  // The clock is low in step 4 alone: one control write without bit 0, every other at rest.
  int low = 0;
  for (uint8_t c : fake::written(fake::CONTROL)) low += (c & CONTROL_CLOCK) ? 0 : 1;
  EXPECT_EQ(low, 1);
  EXPECT_EQ(fake::written(fake::CONTROL).back() & CONTROL_CLOCK, CONTROL_CLOCK);
  // Data in is read once per step.
  EXPECT_EQ(fake::reads_of(fake::STATUS), static_cast<unsigned long>(LINE_STEPS));
}

}  // namespace
