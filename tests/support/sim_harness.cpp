/*
 * Configures the virtual programmer afresh on each call, takes the port once per process, then
 * gives test_link its delay constant and wait policy.
 */
#include "tests/support/sim_harness.h"

#include <gtest/gtest.h>

#include "link/waits.h"
#include "port/port_registers.h"
#include "sim/sim_port.h"
#include "sim/virtual_programmer.h"
#include "tests/support/test_link.h"

void sim_start(const std::string &settings, int delay_constant) {
  std::string refused = vp::configure(settings);
  // A failed ASSERT returns from this function only, so the calling test carries on with the
  // failure recorded.
  ASSERT_EQ(refused, "") << "settings: " << settings;
  static bool acquired = false;
  if (!acquired) {
    struct port_location where {};
    char reason[256];
    ASSERT_EQ(port_acquire(1, &where, reason, sizeof reason), PORT_TAKEN) << reason;
    ASSERT_EQ(port_acquired(), &virtual_programmer_port);
    acquired = true;
  }
  test_link.delay_constant = static_cast<int16_t>(delay_constant);
  // As the start-up chooses for etchor, siphor and probor: clocked under strict.
  choose_waits(&test_link, port_wait_need(), WAITS_AS_THE_PORT_NEEDS);
}
