// In-process tests against the virtual programmer: the link's own procedures talking to
// the model through the same register interface the tools use.
#ifndef TESTS_SUPPORT_SIM_HARNESS_H
#define TESTS_SUPPORT_SIM_HARNESS_H

#include <string>

#include "tests/support/test_link.h"

// A fresh virtual programmer with these settings (PIC17SIM syntax), LPT1 (at 0x378)
// acquired, and test_link (tests/support/test_link.h) given the delay constant and the wait policy
// the start-up would choose (clocked under strict) (0 makes every wait vanish).
// Fails the current test if the settings are refused.
void sim_start(const std::string &settings, int delay_constant = 0);

#endif
