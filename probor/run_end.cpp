/*
 * Turns the result of a finished probor run into the message and outcome of its record, and into
 * the exit status. The end of the run picks the message; a check's wording depends on the
 * subcommand's action too. Some messages are constant text and others are composed in the record's
 * own buffer, so the record must outlive the pointer that end_probor_run hands to
 * record_write_ending.
 */
#include "probor/run_end.h"

#include <cstdio>

#include "common/messages.h"
#include "probor/exit_status.h"

namespace {

// What a check that came to its end found.
const char *checked_message(struct run_record *record, enum probor_action action, bool differs) {
  // There is no default: an action without a case falls through to nullptr, which the record shows
  // as a null message.
  switch (action) {
    case PROBOR_ID: return "Device identified";
    case PROBOR_BLANK:
      return differs ? "The device is not blank"
                     : "The device is blank: every program word and the configuration word are erased";
    case PROBOR_VERIFY:
      // Composed in the record, not in a local array, because the pointer is returned; snprintf
      // cuts a file name that does not fit.
      snprintf(record->message, sizeof record->message, "The device %s %s", differs ? "does not hold" : "holds",
               record->file_name);
      return record->message;
    case PROBOR_LINES: return "Line test done";
  }
  return nullptr;
}

const char *end_message(struct run_record *record, const struct probor_subcommand *subcommand,
                        const struct probor_result &result) {
  switch (result.end) {
    case PROBOR_HELP_ANSWERED: return nullptr;
    case PROBOR_NO_SUBCOMMAND: return "Error - no subcommand";
    case PROBOR_START_UP_REFUSED: return start_up_refusal_text(result.start_up, record->message, sizeof record->message);
    case PROBOR_RECORD_REFUSED: return RECORD_REFUSED_MESSAGE;
    case PROBOR_FILE_IN_TWO_ROLES: return record->message;
    // Only the two ends of a check read `subcommand`, which is nullptr when none was named, so
    // neither may be reported without one.
    case PROBOR_CHECKED: return checked_message(record, subcommand->action, false);
    case PROBOR_DIFFERS: return checked_message(record, subcommand->action, true);
    case PROBOR_FILE_NOT_OPENED: return "Cannot access data file";
    case PROBOR_FILE_FAULT: return file_result_text(result.file);
    case PROBOR_NOTHING_TO_COMPARE: return "File read but nothing to compare - data file is empty!";
    case PROBOR_READ_FAILED: return sequence_error_text(TRANSMISSION_ERROR);
    case PROBOR_FILE_TOO_BIG: return file_result_text(ADDRESS_OUT_OF_RANGE);
    case PROBOR_CODE_PROTECTED: return "The device is code protected: its program memory cannot be compared";
    case PROBOR_LINES_STOPPED: return "Line test not confirmed";
    case PROBOR_WRONG_PART: return record->message;
  }
  return nullptr;
}

// probor never pulses: what a check found is its status; the part is as it was, but where
// the link failed to read it.
enum run_outcome outcome_of(const struct probor_result &result) {
  return result.end == PROBOR_READ_FAILED ? OUTCOME_LINK_FAULT : OUTCOME_UNTOUCHED;
}

}  // namespace

int end_probor_run(struct run_record *record, const struct probor_subcommand *subcommand,
                   struct probor_result result) {
  return record_write_ending(record, probor_exit_status(result), outcome_of(result),
                             end_message(record, subcommand, result));
}
