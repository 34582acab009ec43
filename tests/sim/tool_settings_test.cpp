// The tools built against the virtual programmer take its settings from PIC17SIM.
#include <gtest/gtest.h>

#include <string>

#include "sim/virtual_programmer.h"
#include "tests/support/tool_process.h"

namespace {

tool_result metror_with(const std::string &settings, const std::vector<std::string> &args = {"1", "0"}) {
  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  options.timeout_seconds = 30;
  return run_tool(sim_tool("metror"), args, options);
}

}  // namespace

// Refused before the port is taken, so before any register is touched.
TEST(SimToolSettings, RefusedSettingsEndTheToolWithStatus3) {
  std::string dir = make_temp_dir();
  write_file_bytes(dir + "/bad.hex", "not hex\n");
  const struct {
    std::string settings, message;
  } cases[] = {
      {"bogus", "PIC17SIM: unknown setting 'bogus'\n"},
      {"rev=32", "PIC17SIM: bad value in 'rev=32': expected a number from 0 to 31\n"},
      {"chip=" + dir + "/bad.hex", "PIC17SIM: chip file " + dir + "/bad.hex: line 1: not a HEX record\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    tool_result r = metror_with(c.settings + ",log=" + dir + "/sim.log");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out.find("Using LPT"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(file_exists(dir + "/sim.log"));
}

TEST(SimToolSettings, ChipInUseIsRefusedAtStartUp) {
  std::string chip = make_temp_dir() + "/dev.hex";
  ASSERT_EQ(vp::configure("chip=" + chip), "");
  ASSERT_EQ(vp::acquire(), "");
  tool_result r = metror_with("chip=" + chip);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Error - cannot use LPT1 ( base address 0x0378 ): chip file " + chip +
                       " is in use by another process\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(file_exists(chip)) << "the refused tool must not write the chip";
  vp::finish();
}

// A tool that ends before it reaches the port leaves no chip file, lock or log behind.
TEST(SimToolSettings, UsageErrorTouchesNothing) {
  std::string dir = make_temp_dir();
  tool_result r = metror_with("chip=" + dir + "/dev.hex,log=" + dir + "/sim.log", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(file_exists(dir + "/dev.hex"));
  EXPECT_FALSE(file_exists(dir + "/dev.hex.lock"));
  EXPECT_FALSE(file_exists(dir + "/sim.log"));
}
