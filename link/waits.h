// Every wait of the link: the delay loop the delay constant counts, the clock that keeps a
// wait from ending early where waits are timed, and the pre-flight check of the constant.
#ifndef LINK_WAITS_H
#define LINK_WAITS_H

#include <cstdint>

#include "link/programmer_link.h"
#include "port/port_properties.h"

// Exactly microseconds x delay_constant calls of null_call. Under WAITS_CLOCKED the wait then
// goes on until `microseconds` have passed on the monotonic clock, so that no constant, 0
// included, can make it short: counted from the port's own reading of the access before it
// where the port kept one (platform/clock.h), else from the call. A negative count waits
// nothing.
void usec_delay(const struct programmer_link *link, int16_t microseconds);
// Sets the link's policy for a port whose waits need `need`, as a tool asks: WAITS_CLOCKED
// where the port needs real time, unless the tool asks for the loop alone; else
// WAITS_COUNTED.
void choose_waits(struct programmer_link *link, enum port_waits need, enum wait_request request);
// One iteration of the delay loop; in a translation unit of its own, so that the compiler
// cannot see that it does nothing and every iteration keeps its call.
void null_call(void);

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

struct delay_check {
  enum delay_verdict verdict;
  int64_t nanoseconds;  // what the check wait lasted (timed_check_wait); 0 when not checked
};

// Nanoseconds that the delay loop of usec_delay(DELAY_CHECK_MICROSECONDS) lasts, without the
// clock's part: the median of three, so one interruption does not decide it.
int64_t timed_check_wait(const struct programmer_link *link);

// DELAY_RIGHT, DELAY_SHORT or DELAY_LONG for a check wait that lasted `nanoseconds`.
enum delay_verdict judge_check_wait(int64_t nanoseconds);

// Times the wait when the port needs real time, and judges it. Under WAITS_CLOCKED a wait
// cannot come out short: only a constant that lengthens it is wrong. Prints nothing
// (common/delay_warning.h says what the verdict means).
struct delay_check check_delay_constant(const struct programmer_link *link);

#endif
