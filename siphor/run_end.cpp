/*
 * Ends a run in one place: from a single siphor_result come the exit status, the outcome for the
 * part and the closing message, and the three go into the record together.
 */
#include "siphor/run_end.h"

#include "common/messages.h"

namespace {

// The text may lie in record->message itself, so that buffer must stay unchanged until the record
// is written. Null means no message.
const char *end_message(struct run_record *record, const struct siphor_result &result) {
  switch (result.end) {
    case SIPHOR_HELP_ANSWERED: return nullptr;
    case SIPHOR_START_UP_REFUSED: return start_up_refusal_text(result.start_up, record->message, sizeof record->message);
    case SIPHOR_RECORD_REFUSED: return RECORD_REFUSED_MESSAGE;
    case SIPHOR_FILE_IN_TWO_ROLES: return record->message;
    case SIPHOR_READ_FAILED: return sequence_error_text(result.read_error);
    case SIPHOR_FILE_NOT_CREATED: return "Cannot create data file";
    case SIPHOR_FILE_WRITTEN:
      return result.written == FILE_OK ? "File written correctly." : file_result_text(result.written);
  }
  return nullptr;
}

// siphor never pulses: the part is as it was, but where the link failed to read it.
enum run_outcome outcome_of(const struct siphor_result &result) {
  // A file that could not be written still counts as untouched: the outcome is about the part.
  return result.end == SIPHOR_READ_FAILED ? OUTCOME_LINK_FAULT : OUTCOME_UNTOUCHED;
}

}  // namespace

int end_siphor_run(struct run_record *record, struct siphor_result result) {
  return record_write_ending(record, siphor_exit_status(result), outcome_of(result), end_message(record, result));
}
