// The outcome of a record written before records carried one, from its tool, status,
// identification and message.
#include <gtest/gtest.h>

#include "production/run_outcome.h"

namespace {

TEST(OutcomeFromStatus, TellsTheStatusesThatShareANumberApart) {
  const struct {
    const char *tool;
    int status;
    bool identified;
    const char *message;
    enum run_outcome outcome;
  } cases[] = {
      {"etchor", 0, true, "Device programmed correctly", OUTCOME_PROGRAMMED},
      {"etchor", 21, true, "The device holds words the file cannot be programmed over", OUTCOME_REJECTED},
      {"etchor", 22, true, "The device is code protected", OUTCOME_REJECTED},
      {"etchor", 2, true, "Reprogram count loop exceeded ( > 25 goes )", OUTCOME_REJECTED},
      {"etchor", 3, true, "Program data verification failed", OUTCOME_REJECTED},
      // The same numbers before the device was reached: the file, the start-up.
      {"etchor", 2, false, "Cannot access data file", OUTCOME_UNTOUCHED},
      {"etchor", 3, false, "Er, Don't think you *have* a port 3", OUTCOME_UNTOUCHED},
      {"etchor", 5, false, "A data record is the wrong length in the file", OUTCOME_UNTOUCHED},
      {"etchor", 6, false, "A data record checksum is wrong", OUTCOME_UNTOUCHED},
      {"etchor", 5, true, "User abort", OUTCOME_INTERRUPTED},
      {"etchor", 143, true, "ended by SIGTERM", OUTCOME_INTERRUPTED},
      {"etchor", 6, true, "Command or data transmission error", OUTCOME_LINK_FAULT},
      // Status 3, as a missing port, but after a pulse may have been given.
      {"etchor", 3, true, "Error - parallel port access failed: write: Input/output error", OUTCOME_LINK_FAULT},
      {"etchor", 20, false, "--protect refused", OUTCOME_UNTOUCHED},
      {"etchor", 25, true, "Error - serial-number file: no serial number left", OUTCOME_UNTOUCHED},
      // Tools that never pulse a part.
      {"siphor", 0, true, "File written correctly.", OUTCOME_UNTOUCHED},
      {"siphor", 250, true, "Command or data transmission error", OUTCOME_LINK_FAULT},
      {"siphor", 143, true, "ended by SIGTERM", OUTCOME_UNTOUCHED},
      {"probor", 1, true, "The device is not blank", OUTCOME_UNTOUCHED},
      {"probor", 3, true, "Error - parallel port access failed: read: Input/output error", OUTCOME_LINK_FAULT},
      {"metror", 0, false, "", OUTCOME_UNKNOWN},
      {"", 0, false, "", OUTCOME_UNKNOWN},
  };
  for (const auto &c : cases)
    EXPECT_EQ(outcome_from_status(c.tool, c.status, c.identified, c.message), c.outcome)
        << c.tool << " " << c.status << " " << c.message;
}

}  // namespace
