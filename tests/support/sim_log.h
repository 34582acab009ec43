// Checks on the virtual programmer's log (log=FILE) after a tool has run.
#ifndef TESTS_SUPPORT_SIM_LOG_H
#define TESTS_SUPPORT_SIM_LOG_H

#include <string>

// The run ended with the supply off and logged no protocol violation.
void expect_clean_sim_log(const std::string &log_text);

// The register reads and writes of the virtual programmer's summary line; none where the log
// has no summary.
struct sim_counts {
  unsigned long reads = 0, writes = 0;
  unsigned long accesses() const { return reads + writes; }
};
sim_counts sim_summary_counts(const std::string &log_text);

// The summary's counts of a run that reached the port but not the device: only the
// start-up's safe start on a port found with its supply off (data read, data 0x00, control
// read, control write).
inline const std::string ONLY_SAFE_START = " 2 reads, 2 writes, ";

#endif
