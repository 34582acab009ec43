// The arithmetic of metror-calibrate: from the processor time of whole metror timing runs
// at two delay constants, the constant that makes one microsecond. A run's time grows by
// the same amount for every unit of constant, so the slope between two runs leaves out
// whatever does not depend on the constant: register accesses, start-up, exit. Both runs
// wait between their accesses, so the accesses cost the same in each.
#ifndef METROR_CALIBRATION_H
#define METROR_CALIBRATION_H

#include <cstdint>

#define LARGEST_DELAY_CONSTANT 32767
#define FIRST_PROBE_CONSTANT 64
#define PROBE_STEP 4
// A pair of probes is trusted to choose the final run once the larger lasts this much
// longer: a first estimate to a few per cent.
#define PROBE_MICROSECONDS 100000
// The final run's waits in all, long enough that the clock's steps and the runs' jitter
// stay far below the per cent.
#define FINAL_WAIT_MICROSECONDS 3000000
// Estimates of the constant from the final pair of constants, the median taken.
#define FINAL_PAIRS 3

// Times are microseconds for all TIMED_CYCLES cycles of a run.

// The constant, unrounded, from runs at `low` and `high` that took `low_us` and `high_us`;
// 0 when the runs give no slope.
double constant_from_runs(long low, int64_t low_us, long high, int64_t high_us);

// The probe after `high` when the pair that ends with it differs by `difference_us`; 0 when
// that pair is enough (or there is no larger constant).
long next_probe(long high, int64_t difference_us);

// The constant of the final run, from an estimate: its waits last about
// FINAL_WAIT_MICROSECONDS. Never above LARGEST_DELAY_CONSTANT, at least 1.
long final_run_constant(double estimate);

// The median of `count` estimates (count odd); they are reordered.
double median_estimate(double *estimates, int count);

#endif
