// The device sequence of a run: the device checked against the file, then programmed,
// verified only, or refused; or, forced, programmed as it is without the check.
#ifndef ETCHOR_CHECKED_PROGRAMMING_H
#define ETCHOR_CHECKED_PROGRAMMING_H

#include "etchor/device_check.h"
#include "etchor/exit_status.h"
#include "etchor/production_run.h"

struct checked_run {
  // ETCHOR_PROGRAMMING_ENDED, ETCHOR_DEVICE_HELD_THE_FILE (verified only) or
  // ETCHOR_CHECK_READ_FAILED, `result` saying how; ETCHOR_DEVICE_CONFLICTS,
  // ETCHOR_DEVICE_PROTECTED or a serial number's refusal: refused, said on standard error,
  // nothing programmed.
  enum etchor_end end;
  struct sequence_result result;
};

// The check refused the device: there is no pass's result to report.
inline bool device_refused(const struct checked_run *run) {
  return run->end != ETCHOR_PROGRAMMING_ENDED && run->end != ETCHOR_DEVICE_HELD_THE_FILE &&
         run->end != ETCHOR_CHECK_READ_FAILED;
}

// Without `force`: reads the device (into `found`), gives the part the serial number it holds
// already (choose_part_serial_number) and judges it; a device that already holds the file is
// verified only, one that can take it programmed over the words not erased on both sides, and
// a conflict or a protection refused, the reason on standard error. `force`: program() over
// every word of the span, as without the check. Before the first pulse begin_pulsing marks
// the serial number taken, and may refuse. The supply is off on every return.
struct checked_run program_checked(const struct programmer_link *link, const struct file_demand *file, bool force,
                                   struct device_image *found, struct etchor_production *run);

#endif
