// Common start of the link's unit tests: the fake port acquired as LPT1 (at 0x378), its registers
// holding `data` and `control`, and test_link with a known delay constant.
#ifndef TESTS_SUPPORT_FAKE_LINK_H
#define TESTS_SUPPORT_FAKE_LINK_H

#include <gtest/gtest.h>

#include <cstdint>

#include "port/port_registers.h"
#include "tests/support/fake_port.h"
#include "tests/support/test_link.h"

inline void start_fake_link(uint8_t data, uint8_t control, int16_t delay_constant = 1000) {
  struct port_location where {};
  char reason[128];
  ASSERT_EQ(port_acquire(1, &where, reason, sizeof reason), PORT_TAKEN) << reason;
  test_link.delay_constant = delay_constant;
  fake::reset(data, control);
}

#endif
