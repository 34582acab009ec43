// metror-calibrate's arithmetic: the constant from two runs, the probes, the final run.
#include <gtest/gtest.h>

#include "metror/calibration.h"
#include "metror/cycle_timing.h"

namespace {

// A machine where one unit of constant adds `ns` per microsecond of waits, and every run
// costs `fixed_us` besides.
int64_t run_us(long constant, double ns, int64_t fixed_us) {
  return fixed_us + static_cast<int64_t>(constant * ns / 1000 * CYCLE_WAIT_MICROSECONDS * TIMED_CYCLES);
}

TEST(Calibration, ConstantFromTwoRunsLeavesTheFixedCostOut) {
  for (int64_t fixed_us : {int64_t{0}, int64_t{2750000}, int64_t{60000000}}) {
    EXPECT_NEAR(constant_from_runs(64, run_us(64, 2.0, fixed_us), 250, run_us(250, 2.0, fixed_us)), 500, 0.01);
    EXPECT_NEAR(constant_from_runs(1, run_us(1, 100.0, fixed_us), 4, run_us(4, 100.0, fixed_us)), 10, 0.01);
  }
  // No slope: a run that did not take longer, or constants out of order.
  EXPECT_EQ(constant_from_runs(64, 5000, 250, 5000), 0);
  EXPECT_EQ(constant_from_runs(64, 6000, 250, 5000), 0);
  EXPECT_EQ(constant_from_runs(250, 5000, 64, 6000), 0);
}

TEST(Calibration, ProbesGrowUntilAPairDiffersEnough) {
  const struct {
    long high;
    int64_t difference_us;
    long next;
  } rows[] = {
      {64, PROBE_MICROSECONDS - 1, 64 * PROBE_STEP},
      {64, PROBE_MICROSECONDS, 0},
      {16384, 0, LARGEST_DELAY_CONSTANT},  // capped
      {LARGEST_DELAY_CONSTANT, 0, 0},      // no larger constant to try
  };
  for (const auto &r : rows) EXPECT_EQ(next_probe(r.high, r.difference_us), r.next) << r.high;
}

TEST(Calibration, FinalRunLastsAboutThreeSecondsOfWaits) {
  const struct {
    double estimate;
    long constant;
  } rows[] = {
      // At the right constant a run's waits are 50000 x 124 us = 6.2 s.
      {500, 242},
      {62, 30},
      {1, 1},  // never 0, whatever the estimate
      {0, 1},
      {100000, LARGEST_DELAY_CONSTANT},
  };
  for (const auto &r : rows) EXPECT_EQ(final_run_constant(r.estimate), r.constant) << r.estimate;
}

TEST(Calibration, MedianOfTheEstimates) {
  double three[] = {512, 470, 490};
  EXPECT_EQ(median_estimate(three, 3), 490);
  double one[] = {7};
  EXPECT_EQ(median_estimate(one, 1), 7);
  double outlier_low[] = {100, 495, 497, 499, 501};
  EXPECT_EQ(median_estimate(outlier_low, 5), 497);
}

}  // namespace
