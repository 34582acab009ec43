/*
 * Searches the log's text and shows all of it on failure.
 */
#include "tests/support/sim_log.h"

#include <gtest/gtest.h>

void expect_clean_sim_log(const std::string &log_text) {
  EXPECT_NE(log_text.find("PIC17SIM summary: supply off, "), std::string::npos) << log_text;
  // The leading space keeps "10 violations" from matching.
  EXPECT_NE(log_text.find(" 0 violations"), std::string::npos) << log_text;
  EXPECT_EQ(log_text.find("PIC17SIM violation"), std::string::npos) << log_text;
}
