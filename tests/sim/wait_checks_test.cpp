// strict's table of waits: every kind checked against the link's own sequences, with the
// model's clock following the counting delay loop (1000 calls a microsecond, so one call is
// one nanosecond and the waits are exactly what the constant makes them).
#include <gtest/gtest.h>

#include <time.h>

#include <set>
#include <string>
#include <vector>

#include "link/device_commands.h"
#include "link/waits.h"
#include "link/port_lines.h"
#include "link/serial_link.h"
#include "sim/virtual_programmer.h"
#include "sim/wait_minima.h"
#include "tests/support/fake_link.h"
#include "tests/support/test_link.h"
#include "tests/support/tool_process.h"

namespace {

double delay_loop_us() { return static_cast<double>(null_call_count) / 1000.0; }

// Every command and both kinds of word, in and out, between a power-up and a power-down.
void whole_session() {
  const programmer_link *link = &test_link;
  set_lines_low();
  supply_on(link);
  usec_delay(link, 80);
  reset_address_pointer(link);
  load_data(link, 0x1234);
  program_cycle(link, false);
  read_cycle(link);
  program_cycle(link, true);
  increment_address(link);
  load_address(link, 0xFE00);
  read_cycle(link);
  supply_off(link);
  set_lines_low();
}

std::vector<std::string> timing_lines(const std::string &log) {
  std::vector<std::string> lines;
  size_t start = 0;
  while ((start = log.find("PIC17SIM timing: ", start)) != std::string::npos) {
    size_t end = log.find('\n', start);
    lines.push_back(log.substr(start, end - start));
    start = end;
  }
  return lines;
}

unsigned long summary_violations(const std::string &log) {
  size_t at = log.rfind(" writes, ");
  return at == std::string::npos ? ~0ul : std::stoul(log.substr(at + 9));
}

class WaitChecks : public testing::Test {
 protected:
  void SetUp() override {
    log_ = make_temp_dir() + "/sim.log";
    vp::set_time_source(delay_loop_us);
  }
  void TearDown() override { vp::set_time_source(nullptr); }

  // The session at this delay constant; the log's text once the run has finished.
  std::string run(int16_t delay_constant) {
    log_ = make_temp_dir() + "/sim.log";
    EXPECT_EQ(vp::configure("strict,log=" + log_), "");
    start_fake_link(0x00, 0x0C, delay_constant);
    fake::forward_to(vp::read_register, vp::write_register);
    whole_session();
    vp::finish();
    return read_file(log_);
  }
  std::string log_;
};

// The waits the link makes are the device's minima or longer: at the exact constant nothing
// is short, and every kind of wait was seen. A wait of the link that is exactly its minimum
// is short by any margin, so a constant 0.1 % small shows those kinds and only those.
TEST_F(WaitChecks, LinkAtItsNominalWaitsMeetsEveryMinimum) {
  std::string log = run(1000);
  std::vector<std::string> lines = timing_lines(log);
  ASSERT_EQ(lines.size(), vp::wait_kind_count) << log;
  for (const std::string &line : lines) {
    EXPECT_EQ(line.find(": 0 checked"), std::string::npos) << line;
    EXPECT_NE(line.find(", 0 short, "), std::string::npos) << line;
  }
  EXPECT_EQ(lines[9], "PIC17SIM timing: read command to the answer, at least 60 us: 2 checked, 0 short, shortest 60.0 us");
  EXPECT_EQ(summary_violations(log), 0u) << log;
  EXPECT_LT(log.find("PIC17SIM timing: "), log.find("PIC17SIM summary: ")) << "the summary stays the last line";

  log = run(999);
  const std::set<vp::wait_kind> tight = {
      vp::wait_kind::supply_to_vpp,    vp::wait_kind::clock_low,        vp::wait_kind::clock_high,
      vp::wait_kind::line_before_read, vp::wait_kind::line_before_rise, vp::wait_kind::read_turnaround,
      vp::wait_kind::lines_to_vpp_off, vp::wait_kind::vpp_off_to_supply_off};
  lines = timing_lines(log);
  ASSERT_EQ(lines.size(), vp::wait_kind_count) << log;
  for (unsigned k = 0; k < vp::wait_kind_count; k++) {
    SCOPED_TRACE(lines[k]);
    EXPECT_EQ(lines[k].find(", 0 short, ") == std::string::npos, tight.count(static_cast<vp::wait_kind>(k)) != 0);
  }
  // 59.94 us: three decimals where they are needed, never rounded up to the minimum.
  EXPECT_EQ(lines[9], "PIC17SIM timing: read command to the answer, at least 60 us: 2 checked, 2 short, shortest 59.94 us");
  EXPECT_NE(log.find("PIC17SIM violation: answer began 59.94 us after the read command, less than 60 us"),
            std::string::npos);
  EXPECT_NE(log.find("PIC17SIM violation: programming voltage on 2.997 us after the device supply, less than 3 us"),
            std::string::npos);
}

// 5 % short makes every kind short. Each kind lists its first 20 in the log; the summary
// counts them all.
TEST_F(WaitChecks, EveryKindCountedAndTheFirstOnesListed) {
  std::string log = run(950);
  unsigned long total = 0;
  for (const std::string &line : timing_lines(log)) {
    SCOPED_TRACE(line);
    size_t at = line.find(" checked, ");
    ASSERT_NE(at, std::string::npos);
    unsigned long short_ones = std::stoul(line.substr(at + 10));
    EXPECT_GT(short_ones, 0u);
    total += short_ones;
  }
  EXPECT_EQ(summary_violations(log), total) << log;
  EXPECT_GT(total, 100u);
  size_t listed = 0, clock_low = 0;
  for (size_t at = 0; (at = log.find("PIC17SIM violation: ", at)) != std::string::npos; at++) {
    listed++;
    clock_low += log.compare(at + 20, 13, "clock low for") == 0;
  }
  EXPECT_EQ(clock_low, 20u);
  EXPECT_EQ(listed, vp::violations().size());
  EXPECT_LT(listed, total);
  EXPECT_NE(log.find("programming pulse of 97.85 us at 0x0000, less than 100 us: not programmed"), std::string::npos);
}

// Without strict nothing is timed and no timing line is written.
TEST_F(WaitChecks, NoTimingWithoutStrict) {
  ASSERT_EQ(vp::configure("log=" + log_), "");
  start_fake_link(0x00, 0x0C, 0);
  fake::forward_to(vp::read_register, vp::write_register);
  whole_session();
  vp::finish();
  std::string log = read_file(log_);
  EXPECT_EQ(log.find("PIC17SIM timing"), std::string::npos) << log;
  EXPECT_NE(log.find(" 0 violations\n"), std::string::npos) << log;
}

long long real_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
long long stamped_at = 0;  // real time at which strict last read its clock
double stamping_clock() {
  stamped_at = real_ns();
  return 0;
}

// With access= a register access takes time: a write counts from the end of its access (its
// stamp comes after the access time) and a read from its start (the stamp comes before it),
// so no wait is counted longer than it was.
TEST(WaitChecksAccessTime, WriteStampedAtItsEndReadAtItsStart) {
  const long long access = 1000000;
  vp::set_time_source(stamping_clock);
  ASSERT_EQ(vp::configure("strict,access=" + std::to_string(access)), "");
  long long before = real_ns();
  vp::write_register(0, 0x08);
  EXPECT_GE(stamped_at - before, access);
  vp::read_register(1);
  EXPECT_GE(real_ns() - stamped_at, access);
  vp::finish();
  vp::set_time_source(nullptr);
}

}  // namespace
