/*
 * Maps a run's end to one exit status; when every port ran, the order of the tests decides which
 * outcome wins.
 */
#include "gangor/exit_status.h"

int gangor_exit_status(struct gangor_result result) {
  switch (result.end) {
    case GANGOR_HELP_ANSWERED: return 0;
    case GANGOR_ALL_RAN:
      if (result.record_failed) return 23;
      if (result.store_unreachable) return 9;
      if (result.untouched > 0) return 7;
      if (result.run_again > 0) return 6;
      // Reached only with no graver outcome: two rejected parts give 2, but with one to run again,
      // 6.
      return result.rejected;
    case GANGOR_COMMAND_LINE_REFUSED: return 4;
    case GANGOR_NOT_STARTED: return 5;
    case GANGOR_RECORD_REFUSED: return 23;
    case GANGOR_JOB_REFUSED: return 8;
    case GANGOR_JOB_CHECKED: return 0;
    case GANGOR_STORE_UNREACHABLE: return 9;
    case GANGOR_STORE_REFUSED: return 10;
  }
  return 4;
}
