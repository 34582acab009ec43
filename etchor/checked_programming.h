// The device sequence of a run: the device checked against the file, then programmed,
// verified only, or refused; or, forced, programmed as it is without the check.
#ifndef ETCHOR_CHECKED_PROGRAMMING_H
#define ETCHOR_CHECKED_PROGRAMMING_H

#include "etchor/device_check.h"
#include "etchor/exit_status.h"

struct checked_run {
  // ETCHOR_PROGRAMMING_ENDED (`result` says how, a failed check read included),
  // ETCHOR_DEVICE_CONFLICTS or ETCHOR_DEVICE_PROTECTED (nothing was programmed).
  enum etchor_end end;
  struct sequence_result result;
};

// Without `force`: reads the device (into `found`) and judges it; a device that already holds
// the file is verified only, one that can take it programmed over the words not erased on
// both sides, and a conflict or a protection refused, the reason on standard error. `force`:
// program() over every word of the span, as without the check. The supply is off on every
// return.
struct checked_run program_checked(const struct programmer_link *link, const struct file_demand *file, bool force,
                                   struct device_image *found);

#endif
