/*
 * Finds the virtual programmer's counts and verdict by searching its log as text.
 */
#include "tests/support/sim_log.h"

#include <gtest/gtest.h>

#include <cstdio>

sim_counts sim_summary_counts(const std::string &log_text) {
  sim_counts c;
  size_t at = log_text.find("PIC17SIM summary: ");
  if (at == std::string::npos) return c;
  size_t counts = log_text.find(", ", at);
  // A scan that stops after the reads has already filled c.reads, so a fresh zero result is
  // returned instead of c.
  if (counts == std::string::npos ||
      sscanf(log_text.c_str() + counts, ", %lu reads, %lu writes", &c.reads, &c.writes) != 2)
    return {};
  return c;
}

void expect_clean_sim_log(const std::string &log_text) {
  EXPECT_NE(log_text.find("PIC17SIM summary: supply off, "), std::string::npos) << log_text;
  EXPECT_NE(log_text.find(" 0 violations"), std::string::npos) << log_text;
  EXPECT_EQ(log_text.find("PIC17SIM violation"), std::string::npos) << log_text;
}
