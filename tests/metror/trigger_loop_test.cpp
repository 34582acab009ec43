// The trigger loop against the virtual programmer, in-process.
#include <gtest/gtest.h>

#include "link/device_commands.h"
#include "console/keyboard.h"
#include "metror/trigger_loop.h"
#include "console/keyboard.h"
#include "sim/virtual_programmer.h"
#include "tests/support/sim_harness.h"
#include "tests/support/test_link.h"

namespace {

// A key already waiting still gets one whole pass: supply on, one full programming cycle,
// supply off; then the loop stops and leaves the key to the drain.
TEST(trigger_loop, one_pass_when_a_key_is_waiting) {
  sim_start("type=756");
  keyboard_inject('q');
  ASSERT_TRUE(kbhit()) << "an injected key must be waiting, or the loop would never stop";
  run_trigger_loop(&test_link);
  const vp::counts &counts = vp::get_counts();
  EXPECT_EQ(counts.commands[CMD_BEGIN_PROGRAMMING], 1ul);
  EXPECT_EQ(counts.commands[CMD_END_PROGRAMMING], 1ul);
  EXPECT_EQ(counts.transfers, 2ul);
  EXPECT_TRUE(vp::supply_off());
  EXPECT_TRUE(vp::violations().empty());
  EXPECT_TRUE(kbhit());
  drain_keyboard();
  EXPECT_FALSE(kbhit());
}

}  // namespace
