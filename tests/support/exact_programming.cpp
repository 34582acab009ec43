/*
 * Runs etchor as a process on a virtual device set up through PIC17SIM, then judges the result by
 * exit status, two passages of console output, a comparison limited to given address ranges, and
 * the simulator's log.
 */
#include "tests/support/exact_programming.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/host_programs.h"
#include "tests/support/sim_log.h"
#include "tests/support/tool_process.h"

void expect_programmed_exactly(const std::string &dir, const std::string &hex, const std::string &type,
                               const std::string &last) {
  tool_options options;
  options.env = {"PIC17SIM=chip=" + dir + "/chip.hex,log=" + dir + "/sim.log,type=" + type};
  tool_result r = run_tool(sim_tool("etchor"), {hex, "1", "0", "CONFIG"}, options);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("File read, programming to address " + last + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Programming config data...\nDevice programmed correctly\n"), std::string::npos) << r.out;

  // Program memory and the configuration word, as byte addresses; the chip file also holds
  // the identification word.
  const std::vector<std::string> device_contents = {"0", "0x8000", "0x1FC00", "0x1FC02"};
  // The ranges are start and end pairs: 0x8000 is twice 0x4000 words, and 0x1FC00 is twice word
  // address 0xFE00.
  tool_result compared = compare_hex_files(dir + "/chip.hex", hex, device_contents);
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  expect_clean_sim_log(read_file(dir + "/sim.log"));
}
