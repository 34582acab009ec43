// FILE.journal beside the chip file: every change of a stored word appended the moment it
// happens, so a run killed before it wrote the chip file leaves what it really programmed,
// which the next run takes over. It starts with the state of the chip file it belongs to
// (sim/chip_file.h) and the device's identification word, so that it is never applied to
// another file put in that place. Emptied once the chip file holds it all.
#ifndef SIM_CHIP_JOURNAL_H
#define SIM_CHIP_JOURNAL_H

#include <cstdint>
#include <string>

#include "platform/path_walk.h"
#include "sim/chip_file.h"
#include "sim/device_memory.h"

namespace vp {

class chip_journal : public memory_observer {
 public:
  chip_journal() = default;
  chip_journal(const chip_journal &) = delete;
  chip_journal &operator=(const chip_journal &) = delete;
  ~chip_journal() override;

  // For the resolved chip file (named `shown_as`), whose lock is held and which holds `state`,
  // as just loaded into `memory`. A journal left for this state of the file by a run that did
  // not end is applied to `memory`; one left for another state, or in an earlier format, is
  // set aside (renamed FILE.journal.N, with a note). Returns "" or why the device cannot be
  // used: the journal is not a regular file, is larger than any device's changes, or cannot
  // be read; it is then left as it is.
  std::string take_over(const walked_path &chip, const std::string &shown_as, const chip_file_state &state,
                        device_memory &memory);

  void word_changed(uint16_t address, uint16_t value) override;

  // The chip file now holds every change, and `state`: the journal starts again from nothing.
  void empty(const chip_file_state &state);
  // End of the run, the chip file saved: an empty journal is removed.
  void close();

  // Why the journal could not be written, once; "" otherwise.
  std::string take_message();
  // That a journal was set aside, once; "" otherwise.
  std::string take_note();

 private:
  std::string set_aside(const walked_path &chip, const std::string &shown_as);
  bool append(const unsigned char *bytes, size_t size);

  const walked_path *chip_ = nullptr;
  std::string name_, path_;  // FILE.journal in the chip file's directory, and in full
  chip_file_state state_;    // what the chip file holds
  int fd_ = -1;
  bool opened_ = false;  // the journal was this run's to write
  bool failed_ = false;
  bool has_header_ = false;
  uint16_t id_ = 0;  // of the device, in the header
  std::string message_, note_;
};

}  // namespace vp

#endif
