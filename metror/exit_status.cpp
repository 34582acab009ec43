/*
 * Maps a run's end to main's exit status; metror-calibrate tests for 2 and ' ', so change them
 * there too.
 */
#include "metror/exit_status.h"

#include "common/shared_statuses.h"

int metror_exit_status(struct metror_result result) {
  switch (result.end) {
    case METROR_HELP_ANSWERED: return 0;
    case METROR_START_UP_REFUSED: return start_up_exit_status(result.start_up);
    case METROR_START_DECLINED: return 2;
    case METROR_RUN_COMPLETED: return ' ';
  }
  return 1;
}
