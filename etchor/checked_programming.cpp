/*
 * Decides whether a part may be pulsed, then runs the pass that follows. check_device reads the
 * part, lets its serial number be settled and judges it; program_checked acts on the resulting
 * `end`. Both work on the same `found` image, filled by the first and used by the second, so they
 * must be called in that order with the same image and run.
 */
#include "etchor/checked_programming.h"

#include <cstdio>

#include "console/stderr_note.h"
#include "etchor/programming_sequence.h"

namespace {

enum etchor_end end_of(enum device_verdict verdict) {
  switch (verdict) {
    case DEVICE_TAKES_THE_FILE: return ETCHOR_PROGRAMMING_ENDED;
    case DEVICE_HOLDS_THE_FILE: return ETCHOR_DEVICE_HELD_THE_FILE;
    case DEVICE_CONFLICTS: return ETCHOR_DEVICE_CONFLICTS;
    case DEVICE_PROTECTED: return ETCHOR_DEVICE_PROTECTED;
  }
  // Reached only by a value outside the enum: it counts as a refusal, so no unknown verdict leads
  // to a pulse.
  return ETCHOR_DEVICE_CONFLICTS;
}

}  // namespace

struct device_check check_device(const struct programmer_link *link, const struct file_demand *file, bool force,
                                 struct device_image *found, struct etchor_production *run) {
  // `device_read` false later makes program_checked pass nullptr instead of `found`, which was
  // never filled.
  if (force) return {.end = ETCHOR_PROGRAMMING_ENDED, .read = {SEQUENCE_OK, USER_AREA, 0, 0}, .device_read = false};
  struct sequence_result read = read_device_for_check(link, file, found);
  if (read.error != SEQUENCE_OK) {
    note_on_stderr("The device could not be read to check it against the file: nothing was programmed\n");
    return {.end = ETCHOR_CHECK_READ_FAILED, .read = read, .device_read = false};
  }
  // A part a run stopped on the way keeps the number it holds; the judgement covers it.
  enum etchor_end refused = ETCHOR_PROGRAMMING_ENDED;
  // Must come before judge_device, since it may exchange the number in the file's image. Judged
  // against another number, a part holding 0x0001 where 0x0002 is wanted would conflict: bit 1 is
  // already clear.
  if (!choose_part_serial_number(run, file, found, &refused)) return {.end = refused, .read = read, .device_read = true};
  enum device_verdict verdict = judge_device(file, found);
  report_device_verdict(verdict, file, found);
  return {.end = end_of(verdict), .read = read, .device_read = true};
}

struct checked_run program_checked(const struct programmer_link *link, const struct file_demand *file,
                                   const struct device_check *check, const struct device_image *found,
                                   struct etchor_production *run) {
  switch (check->end) {
    case ETCHOR_DEVICE_HELD_THE_FILE:
      return {.end = check->end, .result = verify_only(link, file->image, found)};
    case ETCHOR_PROGRAMMING_ENDED:
      break;
    default:
      // A failed read hands its error on here; for the other refusals the read was good and only
      // `end` tells the reason.
      return {.end = check->end, .result = check->read};
  }
  enum etchor_end refused = ETCHOR_PROGRAMMING_ENDED;
  // Placed after the switch, so that a part only verified, or refused, never has a serial number
  // marked taken for it.
  if (!begin_pulsing(run, &refused)) return {.end = refused, .result = check->read};
  return {.end = ETCHOR_PROGRAMMING_ENDED,
          .result = program(link, file->image, file->with_config, check->device_read ? found : nullptr)};
}
