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
  for (int i = OUTCOME_PROGRAMMED; i <= OUTCOME_UNKNOWN; i++) {
    enum run_outcome each = static_cast<enum run_outcome>(i);
    if (strcmp(name, run_outcome_name(each)) == 0) {
      *outcome = each;
      return true;
    }
  }
  return false;
}
