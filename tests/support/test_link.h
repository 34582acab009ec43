// The link the in-process tests drive: one per test program, as each tool has one per run.
// The fake port prints its waits in microseconds of this link's delay constant.
#ifndef TESTS_SUPPORT_TEST_LINK_H
#define TESTS_SUPPORT_TEST_LINK_H

#include "link/programmer_link.h"

extern struct programmer_link test_link;

#endif
