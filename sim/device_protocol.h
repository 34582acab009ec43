// The device's side of the serial protocol while it is in programming mode: bits shifted in
// on rising clock edges, least significant first; answers driven from falling edges.
#ifndef SIM_DEVICE_PROTOCOL_H
#define SIM_DEVICE_PROTOCOL_H

#include <cstdint>

#include "sim/device_memory.h"
#include "sim/tally.h"

namespace vp {

// What the protocol tells the rest of the programmer model. A decoded command is counted
// in the tally before its event is called, so the model may read the count there.
class device_events {
 public:
  virtual ~device_events() = default;
  virtual void transfer_started() = 0;  // first bit of a command or data word clocked in
  virtual void increment_decoded() = 0;
  virtual void command_decoded(unsigned code) = 0;  // every code, before its own event
  virtual void word_completed(uint16_t word) = 0;   // a command's word shifted in or answered in full
  virtual void unknown_command(unsigned code) = 0;
  virtual void pulse_started() = 0;
  // The pulse at this pointer value has ended; false when it was too short to program.
  virtual bool pulse_long_enough(uint16_t address) = 0;
};

class device_protocol {
 public:
  device_protocol(device_memory &memory, device_events &events, counts &tally)
      : memory_(memory), events_(events), tally_(tally) {}

  // Programming mode begins; the device knows nothing yet.
  void enter();
  // Programming mode ends: pointer and latches are lost, a running pulse is cut.
  void leave();

  void rising_edge(bool line);
  void falling_edge();

  bool driving() const { return phase_ == phase::answer; }
  bool drive_level() const { return level_; }
  // Taking bits from the line at rising edges, rather than answering.
  bool listening() const { return phase_ == phase::command || phase_ == phase::word; }
  bool waiting_for_first_bit() const { return (phase_ == phase::command || phase_ == phase::word) && bits_ == 0; }

 private:
  enum class phase { command, word, answer_due, answer };
  enum class word_use { data, address };

  void decode(unsigned code);
  void end_pulse();

  device_memory &memory_;
  device_events &events_;
  counts &tally_;

  phase phase_ = phase::command;
  word_use word_use_ = word_use::data;
  unsigned bits_ = 0;       // bits shifted in so far
  uint32_t shift_ = 0;
  uint16_t answer_ = 0;
  unsigned answered_ = 0;   // answer bits completed
  bool level_ = true;       // the answer bit on the line
  uint16_t pointer_ = 0;
  uint16_t latch_ = erased_word;
  bool pulse_running_ = false;
  bool pulsed_here_ = false;  // a pulse completed at the pointer since it last moved
  uint16_t pulse_address_ = 0;
  uint16_t pulse_word_ = 0;
};

}  // namespace vp

#endif
