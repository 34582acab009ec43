#include "etchor/checked_programming.h"

#include <cstdio>

#include "console/stderr_note.h"
#include "etchor/programming_sequence.h"

struct checked_run program_checked(const struct programmer_link *link, const struct file_demand *file, bool force,
                                   struct device_image *found, bool *pulsing) {
  if (force) {
    *pulsing = true;
    return {.end = ETCHOR_PROGRAMMING_ENDED, .result = program(link, file->image, file->with_config)};
  }

  struct sequence_result read = read_device_for_check(link, file, found);
  if (read.error != SEQUENCE_OK) {
    note_on_stderr("The device could not be read to check it against the file: nothing was programmed\n");
    return {.end = ETCHOR_CHECK_READ_FAILED, .result = read};
  }
  enum device_verdict verdict = judge_device(file, found);
  report_device_verdict(verdict, file, found);
  switch (verdict) {
    case DEVICE_TAKES_THE_FILE:
      break;
    case DEVICE_HOLDS_THE_FILE:
      return {.end = ETCHOR_DEVICE_HELD_THE_FILE, .result = verify_only(link, file->image, found)};
    case DEVICE_CONFLICTS:
      return {.end = ETCHOR_DEVICE_CONFLICTS, .result = read};
    case DEVICE_PROTECTED:
      return {.end = ETCHOR_DEVICE_PROTECTED, .result = read};
  }
  *pulsing = true;
  return {.end = ETCHOR_PROGRAMMING_ENDED, .result = program(link, file->image, file->with_config, found)};
}
