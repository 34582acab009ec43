/*
 * Works out the delay constant from run times. next_probe spreads the constants until two runs
 * differ enough, constant_from_runs turns their slope into an estimate, final_run_constant sizes a
 * longer run from it, and median_estimate settles the repeats.
 */
#include "metror/calibration.h"

#include "metror/cycle_timing.h"

double constant_from_runs(long low, int64_t low_us, long high, int64_t high_us) {
  // The 0 is no constant: final_run_constant raises it to 1, and metror-calibrate refuses a result
  // below 0.5.
  if (high_us <= low_us || high <= low) return 0;
  // Microseconds of waits per unit of constant, over all cycles of a run.
  double slope = static_cast<double>(high_us - low_us) / static_cast<double>(high - low);
  // Waits total 124 * 50000 = 6,200,000 us, so a slope of 6200 us per unit gives 1000.
  return static_cast<double>(CYCLE_WAIT_MICROSECONDS) * TIMED_CYCLES / slope;
}

long next_probe(long high, int64_t difference_us) {
  if (difference_us >= PROBE_MICROSECONDS || high >= LARGEST_DELAY_CONSTANT) return 0;
  // From 64 the probes run 256, 1024, 4096, 16384, then 32767 by the cap.
  long next = high * PROBE_STEP;
  return next > LARGEST_DELAY_CONSTANT ? LARGEST_DELAY_CONSTANT : next;
}

long final_run_constant(double estimate) {
  double c = estimate * FINAL_WAIT_MICROSECONDS / (static_cast<double>(CYCLE_WAIT_MICROSECONDS) * TIMED_CYCLES);
  if (c >= LARGEST_DELAY_CONSTANT) return LARGEST_DELAY_CONSTANT;
  if (c < 1) return 1;
  return static_cast<long>(c + 0.5);
}

double median_estimate(double *estimates, int count) {
  // A handful of values: insertion sort.
  for (int i = 1; i < count; i++)
    for (int j = i; j > 0 && estimates[j] < estimates[j - 1]; j--) {
      double t = estimates[j];
      estimates[j] = estimates[j - 1];
      estimates[j - 1] = t;
    }
  return estimates[count / 2];
}
