// The pre-flight check of the delay constant: how long a microsecond of usec_delay really
// lasts on this machine, looked at before the supply goes on.
#ifndef LINK_DELAY_CHECK_H
#define LINK_DELAY_CHECK_H

#include <cstdint>

// The wait timed, and the share of it a wait may last outside which the constant is wrong.
#define DELAY_CHECK_MICROSECONDS 2000
#define DELAY_CHECK_SHORT_PERCENT 95
#define DELAY_CHECK_LONG_PERCENT 150

enum delay_verdict {
  DELAY_NOT_CHECKED = 0,  // the port's waits need no real time
  DELAY_RIGHT = 1,
  DELAY_SHORT = 2,        // every pulse shorter than the device needs
  DELAY_LONG = 3,         // safe, but the run takes longer than needed
};

// Nanoseconds that usec_delay(DELAY_CHECK_MICROSECONDS) lasts: the median of three, so one
// interruption does not decide it.
int64_t timed_check_wait(void);

// DELAY_RIGHT, DELAY_SHORT or DELAY_LONG for a check wait that lasted `nanoseconds`.
int judge_check_wait(int64_t nanoseconds);

// Times the wait when the acquired port needs real time, and when the constant is wrong
// says so on standard error; standard output and the exit status stay as they are. Returns
// the verdict.
int check_delay_constant(void);

#endif
