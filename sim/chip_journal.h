// FILE.journal beside the chip file: every change of a stored word appended the moment it
// happens, so a run killed before it wrote the chip file leaves what it really programmed,
// which the next run takes over. Emptied once the chip file holds it all.
#ifndef SIM_CHIP_JOURNAL_H
#define SIM_CHIP_JOURNAL_H

#include <cstdint>
#include <string>

#include "sim/device_memory.h"

namespace vp {

class chip_journal : public memory_observer {
 public:
  chip_journal() = default;
  chip_journal(const chip_journal &) = delete;
  chip_journal &operator=(const chip_journal &) = delete;
  ~chip_journal() override;

  // For the resolved chip file, whose lock is held. A journal left by a run that did not end
  // is applied to `memory` as loaded from the chip file; returns whether there was one.
  bool take_over(const std::string &chip_file, device_memory &memory);

  void word_changed(uint16_t address, uint16_t value) override;

  // The chip file now holds every change: the journal starts again from nothing.
  void empty();
  // End of the run, the chip file saved: an empty journal is removed.
  void close();

  // Why the journal could not be written, once; "" otherwise.
  std::string take_message();

 private:
  bool append(char kind, uint16_t address, uint16_t value);

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  bool has_records_ = false;
  uint16_t id_ = 0;  // of the device, written before its first word
  std::string message_;
};

}  // namespace vp

#endif
