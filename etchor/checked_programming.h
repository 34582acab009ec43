// The device sequence of a run: the device checked against the file, then programmed,
// verified only, or refused; or, forced, programmed as it is without the check.
#ifndef ETCHOR_CHECKED_PROGRAMMING_H
#define ETCHOR_CHECKED_PROGRAMMING_H

#include "etchor/device_check.h"
#include "etchor/exit_status.h"
#include "etchor/production_run.h"

// How the check before programming came out.
struct device_check {
  // ETCHOR_PROGRAMMING_ENDED: to be programmed (the device takes the file, or --force);
  // ETCHOR_DEVICE_HELD_THE_FILE: to be verified only; ETCHOR_CHECK_READ_FAILED,
  // ETCHOR_DEVICE_CONFLICTS, ETCHOR_DEVICE_PROTECTED: refused, said on standard error,
  // nothing programmed.
  enum etchor_end end;
  struct sequence_result read;  // how the check's read ended
  bool device_read;             // `found` holds the device as read (not with --force)
};

struct checked_run {
  // As the check's (a serial number's refusal among them), or ETCHOR_PROGRAMMING_ENDED /
  // ETCHOR_DEVICE_HELD_THE_FILE with `result` saying how the passes ended.
  enum etchor_end end;
  struct sequence_result result;
};

// The check refused the device: there is no pass's result to report.
inline bool device_refused(const struct checked_run *run) {
  return run->end != ETCHOR_PROGRAMMING_ENDED && run->end != ETCHOR_DEVICE_HELD_THE_FILE &&
         run->end != ETCHOR_CHECK_READ_FAILED;
}

// The check will let the device be programmed or verified.
inline bool device_goes_on(const struct device_check *check) {
  return check->end == ETCHOR_PROGRAMMING_ENDED || check->end == ETCHOR_DEVICE_HELD_THE_FILE;
}

// Without `force`: reads the device (into `found`), gives the part the serial number it holds
// already (choose_part_serial_number) and judges it, a refusal's reason on standard error.
// `force`: nothing read, the device to be programmed as it is. The supply is off on return.
struct device_check check_device(const struct programmer_link *link, const struct file_demand *file, bool force,
                                 struct device_image *found, struct etchor_production *run);

// What the check decided: a device that already holds the file verified only, one that can
// take it programmed over the words not erased on both sides (forced: over every word of the
// span), a refused one left alone. Before the first pulse begin_pulsing marks the serial
// number taken (and may refuse), and from then on a way out by a signal counts the part as
// pulsed. The supply is off on every return.
struct checked_run program_checked(const struct programmer_link *link, const struct file_demand *file,
                                   const struct device_check *check, const struct device_image *found,
                                   struct etchor_production *run);

#endif
