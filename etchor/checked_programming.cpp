#include "etchor/checked_programming.h"

#include <cstdio>

#include "console/stderr_note.h"
#include "etchor/programming_sequence.h"

struct checked_run program_checked(const struct programmer_link *link, const struct file_demand *file, bool force,
                                   struct device_image *found, struct etchor_production *run) {
  enum etchor_end refused = ETCHOR_PROGRAMMING_ENDED;
  if (force) {
    if (!begin_pulsing(run, &refused)) return {.end = refused, .result = {}};
    return {.end = ETCHOR_PROGRAMMING_ENDED, .result = program(link, file->image, file->with_config)};
  }

  struct sequence_result read = read_device_for_check(link, file, found);
  if (read.error != SEQUENCE_OK) {
    note_on_stderr("The device could not be read to check it against the file: nothing was programmed\n");
    return {.end = ETCHOR_CHECK_READ_FAILED, .result = read};
  }
  // A part a run stopped on the way keeps the number it holds; the judgement covers it.
  if (!choose_part_serial_number(run, file, found, &refused)) return {.end = refused, .result = read};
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
  if (!begin_pulsing(run, &refused)) return {.end = refused, .result = read};
  return {.end = ETCHOR_PROGRAMMING_ENDED, .result = program(link, file->image, file->with_config, found)};
}
