// Checks on the virtual programmer's log (log=FILE) after a tool has run.
#ifndef TESTS_SUPPORT_SIM_LOG_H
#define TESTS_SUPPORT_SIM_LOG_H

#include <string>

// The run ended with the supply off and logged no protocol violation.
void expect_clean_sim_log(const std::string &log_text);

#endif
