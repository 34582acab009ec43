// The one clock the tools read: monotonic, so that a change of the wall clock during a run
// cannot bend a measurement.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <cstdint>

// Nanoseconds from an arbitrary start.
int64_t monotonic_nanoseconds(void);

// One reading between a register access and the wait after it. A port whose access reads
// the clock anyway (the virtual programmer's model under strict) keeps the reading taken
// when the access took effect; the port layer forgets it before every access, so a kept
// reading is always the last access's; the wait after the access starts from it, and takes
// it once: a second wait in a row reads the clock itself, or the two would overlap.
struct access_reading {
  int64_t nanoseconds;  // a reading of monotonic_nanoseconds()
  bool kept;
};
extern struct access_reading last_access_reading;

inline void keep_access_reading(int64_t nanoseconds) { last_access_reading = {.nanoseconds = nanoseconds, .kept = true}; }

inline void forget_access_reading(void) { last_access_reading.kept = false; }

// The kept reading, once; else a new one.
inline int64_t access_reading_or_now(void) {
  if (!last_access_reading.kept) return monotonic_nanoseconds();
  last_access_reading.kept = false;
  return last_access_reading.nanoseconds;
}

#endif
