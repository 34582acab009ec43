// The pre-flight check of the delay constant as the tools report it.
#ifndef COMMON_DELAY_WARNING_H
#define COMMON_DELAY_WARNING_H

#include "link/waits.h"

// Checks the constant (check_delay_constant) and, when it is wrong, says so in one line on
// standard error with what to do about it; standard output and the exit status stay as they
// are. Returns the check as made.
struct delay_check warn_about_delay_constant(const struct programmer_link *link);

#endif
