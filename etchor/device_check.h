// The device checked against the file before the first pulse. An EPROM bit only goes from 1
// to 0, so a word can be programmed to the file's only when every bit the file leaves set is
// still set: a used or wrong part is refused before a pulse could change it for good.
#ifndef ETCHOR_DEVICE_CHECK_H
#define ETCHOR_DEVICE_CHECK_H

#include <cstdint>

#include "common/sequence_result.h"
#include "hex/device_image.h"
#include "link/programmer_link.h"

enum device_verdict {
  DEVICE_TAKES_THE_FILE,  // every word can become the file's by clearing bits: program it
  DEVICE_HOLDS_THE_FILE,  // every word already is the file's: nothing to program
  DEVICE_CONFLICTS,       // some word has a bit clear that the file wants set
  DEVICE_PROTECTED,       // its configuration word protects it: every word read is scrambled
};

// What the file asks of the device: its words 0 to its last address (every word above them
// erased), and with CONFIG the configuration word as the file gives it (ERASED when it gives
// none). The image holds the run's serial number, which the check may exchange for the one
// the part holds already.
struct file_demand {
  struct device_image *image;
  uint16_t config_word;
  bool with_config;
  // The device's words the check reads and judges, 0 to device_words - 1: the identified
  // type's whole memory (USER_WORDS for an unknown type), so that a program above the file's
  // last word refuses the part as well.
  int device_words;
};

// The verdict on what a read found. The configuration word is compared with CONFIG alone,
// over the bits its locations program; without CONFIG it only tells whether the device is
// protected.
enum device_verdict judge_device(const struct file_demand *file, const struct device_image *found);

// Reads the device's words 0 to device_words - 1 and its configuration locations into
// `found`, every echo checked, in a power cycle of its own that leaves the lines idle. The
// result is the read's; SEQUENCE_OK when `found` may be judged.
struct sequence_result read_device_for_check(const struct programmer_link *link, const struct file_demand *file,
                                             struct device_image *found);

// What a verdict other than DEVICE_TAKES_THE_FILE means, on standard error: the conflicting
// words (the first few of them and their count), the protection, or that the device holds the
// file already.
void report_device_verdict(enum device_verdict verdict, const struct file_demand *file,
                           const struct device_image *found);

#endif
