// Protocol violations: what counts as one, the log lines and the summary at the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/device_commands.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "sim/virtual_programmer.h"
#include "tests/sim/sim_drive.h"
#include "tests/support/sim_harness.h"
#include "tests/support/tool_process.h"
#include "tests/support/test_link.h"

// Drives the virtual programmer through link commands and raw register writes, then checks which
// protocol violations it recorded and what it logged. The table test starts a fresh simulation for
// each scenario, runs its drive function and compares the recorded messages in order. The other
// two tests name a log file in the settings and read it back, which pins down the line text, the
// closing summary, appending across runs and when a line reaches the file.
struct violation_case {
  const char *name;
  std::function<void()> drive;
  // Message text without the register access suffix; an empty list means the scenario must record
  // nothing.
  std::vector<std::string> expected;  // in order
};

TEST(SimViolations, WhatTheModelReports) {
  const violation_case cases[] = {
      {"a whole programming session",
       [] {
         power_up();
         reset_address_pointer(&test_link);
         program_here(0x1234, 2);
         read_cycle(&test_link);
         increment_address(&test_link);
         read_at(0xFE00);
         read_address_back();
         power_down();
       },
       {}},
      {"commands with both supply lines off, as in a timing run",
       [] {
         set_lines_low();
         for (int i = 0; i < 4; i++) program_cycle_ignore_errors(&test_link, false);
         send_command(&test_link, 0);
       },
       {}},
      {"programming voltage first",
       [] {
         set_lines_low();
         // Bit 0 is the programming voltage and bit 3 the device supply: 0x01 raises the first
         // alone, 0x09 adds the supply, and 0x00 drops both in one write, which counts as no
         // further violation.
         write_data_register(0x01);
         write_data_register(0x09);
         write_data_register(0x00);
       },
       {"programming voltage on while the device supply is off"}},
      {"device supply dropped first",
       [] {
         power_up();
         // Clears bit 3 and keeps bit 0, so only the device supply goes away.
         write_data_register(0x01);
         write_data_register(0x00);
       },
       {"device supply off while the programming voltage is on"}},
      {"commands with the device supply on, programming voltage off",
       [] {
         set_lines_low();
         write_data_register(0x08);
         send_command(&test_link, 6);
         // The repeat adds no messages: two commands still give one for the data line and one for
         // the clock.
         send_command(&test_link, 6);
         supply_off(&test_link);
       },
       {"data line driven with the device supply on but the programming voltage off",
        "clock pulsed with the device supply on but the programming voltage off"}},
      {"unknown command codes",
       [] {
         power_up();
         send_command(&test_link, 0x01);
         send_command(&test_link, 0x10);
         send_command(&test_link, 0xFF);
         power_down();
       },
       {"unknown command code 0x01", "unknown command code 0x10", "unknown command code 0xff"}},
      {"a command sent while the device answers",
       [] {
         power_up();
         send_command(&test_link, 4);
         send_command(&test_link, 0);
         power_down();
       },
       {"bus contention: PC and device drive the data line at once"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim_start("");
    c.drive();
    const auto &seen = vp::violations();
    ASSERT_EQ(seen.size(), c.expected.size());
    // Only the start of each message is compared, since the access number after it depends on how
    // many register accesses the helpers make.
    for (size_t i = 0; i < seen.size(); i++)
      EXPECT_EQ(seen[i].rfind(c.expected[i] + " (register access ", 0), 0u) << seen[i];
  }
}

TEST(SimViolations, LogLinesAndSummary) {
  std::string log = make_temp_dir() + "/sim.log";
  sim_start("log=" + log);
  set_lines_low();            // register accesses 1 to 3
  write_data_register(0x01);  // 4
  vp::finish();
  // A second finish must add nothing; the exact comparison below would show another summary line.
  vp::finish();
  EXPECT_EQ(read_file(log),
            "PIC17SIM violation: programming voltage on while the device supply is off (register access 4)\n"
            "PIC17SIM summary: supply ON, 1 reads, 3 writes, 1 violations\n");

  // A second run appends.
  sim_start("log=" + log);
  power_up();
  reset_address_pointer(&test_link);
  power_down();
  const vp::counts &c = vp::get_counts();
  // Built from the counters before finish, as this run's access totals are not fixed here.
  std::string summary = "PIC17SIM summary: supply off, " + std::to_string(c.reads) + " reads, " +
                        std::to_string(c.writes) + " writes, 0 violations\n";
  vp::finish();
  std::string text = read_file(log);
  ASSERT_GE(text.size(), summary.size());
  EXPECT_EQ(text.substr(text.size() - summary.size()), summary);
  EXPECT_EQ(text.find("PIC17SIM violation"), text.rfind("PIC17SIM violation")) << "one violation line in all";
}

// The log is written as things happen, not held back until the end.
TEST(SimViolations, LogLineIsOutAtOnce) {
  std::string log = make_temp_dir() + "/sim.log";
  sim_start("log=" + log);
  write_data_register(0x01);
  // Read without calling finish, so the line must already be in the file.
  EXPECT_EQ(read_file(log),
            "PIC17SIM violation: programming voltage on while the device supply is off (register access 1)\n");
}
