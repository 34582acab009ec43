/*
 * Defines the in-process tests' shared link, set to counted waits.
 */
#include "tests/support/test_link.h"

struct programmer_link test_link = {.delay_constant = 1000, .waits = WAITS_COUNTED, .port_needs_real_time = false};
