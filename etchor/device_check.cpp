/*
 * Compares a part with the file before programming and explains the outcome. read_device_for_check
 * fills `found`, judge_device derives a verdict from it without printing, and
 * report_device_verdict prints the reason, walking the words again for the conflicts. The
 * judgement and the report share the same conflict tests, so that what is listed is what caused
 * the refusal.
 */
#include "etchor/device_check.h"

#include <cstdio>

#include "common/memory_read.h"
#include "device/config_word.h"
#include "link/port_lines.h"

// How many conflicting words the report lists.
#define LISTED_CONFLICTS 10

namespace {

// Whether `found` can become `wanted` by clearing bits, over `mask`.
bool can_become(uint16_t found, uint16_t wanted, uint16_t mask) { return (found & wanted & mask) == (wanted & mask); }

// In an image read from the device, location 0 holds the whole configuration word, not one bit's
// share of it.
uint16_t found_config(const struct device_image *found) { return found->config_data[0]; }

// The mask keeps reserved bits out: a device word 0xDFFF, with bit 13 clear, does not conflict
// with 0xFFFF, as both give 0xC05F under it. When the file gives no word, the demand is ERASED,
// and one programmed bit under the mask conflicts.
bool config_conflicts(const struct file_demand *file, const struct device_image *found) {
  return file->with_config && !can_become(found_config(found), file->config_word, CONFIG_PROGRAMMED_BITS);
}

// For a wanted 0x1234, a device word 0x12FF passes (the AND gives 0x1234), while 0x0FFF conflicts
// (the AND gives 0x0234, bit 12 being lost).
bool word_conflicts(const struct file_demand *file, const struct device_image *found, int address) {
  return !can_become(found->user_data[address], file->image->user_data[address], 0xFFFF);
}

void print_conflict(const char *where, uint16_t found, uint16_t wanted) {
  fprintf(stderr, "Conflict at %s: device 0x%4.4x, file 0x%4.4x\n", where, static_cast<unsigned>(found),
          static_cast<unsigned>(wanted));
}

void report_conflicts(const struct file_demand *file, const struct device_image *found) {
  int conflicts = 0;
  for (int address = 0; address < file->device_words; address++) {
    if (!word_conflicts(file, found, address)) continue;
    // The count goes on after the listing stops: with 12 conflicts, ten are printed and the last
    // line still says 12.
    if (conflicts++ >= LISTED_CONFLICTS) continue;
    char where[32];
    snprintf(where, sizeof where, "address 0x%4.4x", static_cast<unsigned>(address));
    print_conflict(where, found->user_data[address], file->image->user_data[address]);
  }
  // Taken last, so it is counted but not printed when ten words are listed already.
  if (config_conflicts(file, found)) {
    if (conflicts++ < LISTED_CONFLICTS) print_conflict("the configuration word", found_config(found), file->config_word);
  }
  fprintf(stderr,
          "The device holds %d word%s the file cannot be programmed over (a programmed bit stays programmed): "
          "nothing was programmed\n",
          conflicts, conflicts == 1 ? "" : "s");
}

}  // namespace

enum device_verdict judge_device(const struct file_demand *file, const struct device_image *found) {
  // Comes first because the words of a protected part are scrambled, and comparing them would give
  // a meaningless conflict.
  if (implies_code_protection(found_config(found))) return DEVICE_PROTECTED;
  bool holds = !file->with_config || config_words_agree(found_config(found), file->config_word);
  if (config_conflicts(file, found)) return DEVICE_CONFLICTS;
  for (int address = 0; address < file->device_words; address++) {
    if (word_conflicts(file, found, address)) return DEVICE_CONFLICTS;
    // A difference alone does not end the loop, as a later word may still conflict: 0xFFFF against
    // 0x1234 only rules out "holds the file".
    if (found->user_data[address] != file->image->user_data[address]) holds = false;
  }
  return holds ? DEVICE_HOLDS_THE_FILE : DEVICE_TAKES_THE_FILE;
}

struct sequence_result read_device_for_check(const struct programmer_link *link, const struct file_demand *file,
                                             struct device_image *found) {
  // Clears out what the caller left in `found`, so that old contents cannot pass for words read.
  erase_image(found);
  struct sequence_result r = read_memory_powered(link, found, file->device_words, nullptr, "checking");
  // Done whatever the read returned, so a failed read leaves the lines low too.
  set_lines_low();
  // The read leaves the address past the user words when the load of 0xFE00 fails; etchor
  // reports that load at location 0, as its configuration pass does.
  if (r.area == CONFIG_AREA && r.address >= CONFIG_WORDS) r.address = 0;
  return r;
}

void report_device_verdict(enum device_verdict verdict, const struct file_demand *file,
                           const struct device_image *found) {
  // Pushes out pending standard output first, to keep the messages in order when both streams go
  // to one place.
  fflush(stdout);
  switch (verdict) {
    case DEVICE_TAKES_THE_FILE:
      break;
    case DEVICE_HOLDS_THE_FILE:
      fprintf(stderr, "The device already holds the file: nothing to program, verifying it\n");
      break;
    case DEVICE_CONFLICTS:
      report_conflicts(file, found);
      break;
    case DEVICE_PROTECTED:
      fprintf(stderr,
              "The device is code protected (configuration word 0x%4.4x): its program memory reads back scrambled "
              "and cannot be checked or programmed; nothing was programmed\n",
              static_cast<unsigned>(found_config(found)));
      break;
  }
}
