/*
 * Maps outcomes to their names and back, and works out an outcome for records that carry none from
 * the tool, status and message.
 */
#include "production/run_outcome.h"

#include <cstring>

const char *run_outcome_name(enum run_outcome outcome) {
  switch (outcome) {
    case OUTCOME_PROGRAMMED: return "programmed";
    case OUTCOME_REJECTED: return "rejected";
    case OUTCOME_UNTOUCHED: return "untouched";
    case OUTCOME_LINK_FAULT: return "link-fault";
    case OUTCOME_INTERRUPTED: return "interrupted";
    case OUTCOME_UNKNOWN: return "unknown";
  }
  return "unknown";
}

bool run_outcome_named(const char *name, enum run_outcome *outcome) {
  // Walks the enumerators as consecutive integers, so a new one must lie between these two and
  // have its name in run_outcome_name. An unknown name leaves `*outcome` as it was.
  for (int i = OUTCOME_PROGRAMMED; i <= OUTCOME_UNKNOWN; i++) {
    enum run_outcome each = static_cast<enum run_outcome>(i);
    if (strcmp(name, run_outcome_name(each)) == 0) {
      *outcome = each;
      return true;
    }
  }
  return false;
}

enum run_outcome outcome_from_status(const char *tool, int status, bool identified, const char *message) {
  bool programs = strcmp(tool, "etchor") == 0;
  // A tool that is none of the three gives no basis for a judgement, whatever its status.
  if (!programs && strcmp(tool, "siphor") != 0 && strcmp(tool, "probor") != 0) return OUTCOME_UNKNOWN;
  // The run guard's line; its status, 3, is also the start-up's "no port".
  if (strncmp(message, "Error - parallel port access failed", 35) == 0) return OUTCOME_LINK_FAULT;
  // Status 6 (siphor's 250 too) is also a HEX file's checksum error, found before the device.
  if (strstr(message, "transmission error") != nullptr) return OUTCOME_LINK_FAULT;
  if (!programs) return OUTCOME_UNTOUCHED;
  if (status >= 128) return OUTCOME_INTERRUPTED;
  switch (status) {
    case 0: return OUTCOME_PROGRAMMED;
    case 21: case 22: return OUTCOME_REJECTED;
    // The same status can come from before or after the device was identified: 3 is
    // OUTCOME_REJECTED with a device in the record and OUTCOME_UNTOUCHED without.
    case 2: case 3: return identified ? OUTCOME_REJECTED : OUTCOME_UNTOUCHED;
    case 5: return identified ? OUTCOME_INTERRUPTED : OUTCOME_UNTOUCHED;
    default: return OUTCOME_UNTOUCHED;
  }
}
