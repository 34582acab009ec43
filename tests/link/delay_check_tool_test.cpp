// The pre-flight check in each tool, before the supply goes on: a warning on standard error
// and nothing else changed.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/checksum_lines.h"
#include "tests/support/tool_process.h"

namespace {

const std::string long_head = "Warning - delay constant 32767 makes 1 us last ";
const std::string long_tail = " us here: the run will take longer than needed; use 0 to let the clock time every wait\n";

tool_result run_with(const std::string &tool, const std::vector<std::string> &args, const std::string &settings) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  return run_tool(sim_tool(tool), args, options);
}

// Reading does not depend on the waits, so a strict run reads what a plain one does; a
// constant far too small says nothing where the clock keeps every wait: only the blank note.
TEST(DelayCheckTool, SiphorOutputAndStatusAsWithoutTheCheck) {
  const std::string blank_note = "the device is blank: every program word and the configuration word are erased\n";
  std::string dir = make_temp_dir();
  tool_result plain = run_with("siphor", {dir + "/plain.hex", "1", "1"}, "type=756,rev=3");
  tool_result checked = run_with("siphor", {dir + "/checked.hex", "1", "1"}, "type=756,rev=3,strict");
  EXPECT_EQ(without_checksum_lines(plain.err), blank_note);
  EXPECT_EQ(without_checksum_lines(checked.err), blank_note);
  EXPECT_EQ(checked.out, plain.out);
  EXPECT_EQ(checked.status, plain.status);
  EXPECT_EQ(read_file(dir + "/checked.hex"), read_file(dir + "/plain.hex"));
}

// On a terminal, where both streams meet: the warning comes once, before the device sequence,
// and the run still programs the device.
// Forced: at this constant the check's read of the whole part would take minutes.
TEST(DelayCheckTool, EtchorWarnsBeforeProgramming) {
  tool_session session(sim_tool("etchor"), {"--force", EXAMPLES_DIR "/blink.hex", "1", "32767"}, {"PIC17SIM=strict"},
                       true);
  tool_result r = session.finish();
  std::string out = without_carriage_returns(r.out);
  size_t warning = out.find(long_head);
  ASSERT_NE(warning, std::string::npos) << out;
  EXPECT_NE(out.find(long_tail, warning), std::string::npos) << out;
  EXPECT_LT(warning, out.find("File read, programming to address")) << out;
  EXPECT_EQ(out.find("delay constant", warning + long_head.size()), std::string::npos) << "once: " << out;
  EXPECT_NE(out.find("Device programmed correctly"), std::string::npos) << out;
  EXPECT_EQ(r.status, 0);
}

// Only the trigger loop powers the device, so only it is checked; the timing run is not.
TEST(DelayCheckTool, MetrorChecksTheTriggerLoopOnly) {
  tool_session session(sim_tool("metror"), {"1", "32767"}, {"PIC17SIM=strict"}, false);
  ASSERT_TRUE(session.wait_for_output("Hit space to start"));
  session.send(" ");
  ASSERT_TRUE(session.wait_for_output("hit any key to stop"));
  session.send("k");
  tool_result r = session.finish();
  EXPECT_EQ(r.status, 32);
  // metror's waits are the loop's alone, so its advice stays the calibration.
  const std::string head = long_head;
  const std::string tail = " us here: the run will take longer than needed; find the constant with metror-calibrate\n";
  ASSERT_GT(r.err.size(), head.size() + tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(0, head.size()), head);
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);

  tool_options options;
  options.env = {"PIC17SIM=strict"};
  options.input = " ";
  tool_result timing = run_tool(sim_tool("metror"), {"1", "0", "AUTO"}, options);
  EXPECT_EQ(timing.status, 32);
  EXPECT_EQ(timing.err, "");
}

}  // namespace
