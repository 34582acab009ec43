/*
 * Turns clock edges into commands, words and programming pulses. A rising edge collects 8 command
 * bits, and decode either acts at once or changes the phase so that the next 16 clocks carry a
 * word in or an answer out. A programming pulse lasts from its command to the first bit of the
 * next one, and the memory is written then. The events called on the way let the owner count
 * transfers, time them and veto a pulse.
 */
#include "sim/device_protocol.h"

#include "sim/command_codes.h"

namespace vp {

void device_protocol::enter() {
  phase_ = phase::command;
  bits_ = 0;
  shift_ = 0;
  pointer_ = 0;
  latch_ = erased_word;
  pulse_running_ = false;
  pulsed_here_ = false;
}

void device_protocol::leave() {
  pulse_running_ = false;  // a pulse cut by the supply stores nothing
  phase_ = phase::command;
  bits_ = 0;
  shift_ = 0;
}

// A pulse the events find too short leaves no trace: it is not tallied, not stored, and does not
// set pulsed_here_.
void device_protocol::end_pulse() {
  if (!pulse_running_) return;
  pulse_running_ = false;
  if (!events_.pulse_long_enough(pulse_address_)) return;
  tally_.pulses++;
  memory_.complete_pulse(pulse_address_, pulse_word_);
  pulsed_here_ = true;
}

void device_protocol::rising_edge(bool line) {
  switch (phase_) {
    case phase::command:
      if (bits_ == 0) {
        end_pulse();  // any next command ends a pulse
        events_.transfer_started();
      }
      if (line) shift_ |= 1u << bits_;
      if (++bits_ == 8) {
        // The code is copied and the shift state cleared before decode, because decode may switch
        // to the word phase, which counts its bits from 0.
        unsigned code = shift_;
        bits_ = 0;
        shift_ = 0;
        decode(code);
      }
      break;
    case phase::word:
      if (bits_ == 0) events_.transfer_started();
      if (line) shift_ |= 1u << bits_;
      if (++bits_ == 16) {
        events_.word_completed(static_cast<uint16_t>(shift_));
        if (word_use_ == word_use::data) {
          latch_ = static_cast<uint16_t>(shift_);
        } else {
          pointer_ = static_cast<uint16_t>(shift_);
          pulsed_here_ = false;
        }
        phase_ = phase::command;
        bits_ = 0;
        shift_ = 0;
      }
      break;
    case phase::answer_due:
      break;  // the clock rests high after a command, so a falling edge comes first
    case phase::answer:
      // The sixteenth rising edge ends the answer, and with it driving(), so the device lets go of
      // the line at that edge.
      if (++answered_ == 16) {
        phase_ = phase::command;
        events_.word_completed(answer_);
      }
      break;
  }
}

// Each answer bit goes on the line at a falling edge and stays until the next one.
void device_protocol::falling_edge() {
  if (phase_ == phase::answer_due) {
    phase_ = phase::answer;
    answered_ = 0;
  }
  // answered_ advances at rising edges, so it is the index of the bit due. An answer of 0x0005
  // gives 1, 0, 1 and then thirteen zeros.
  if (phase_ == phase::answer) level_ = ((answer_ >> answered_) & 1) != 0;
}

void device_protocol::decode(unsigned code) {
  // Eight bits can give codes up to 255; those from 16 up go uncounted but still reach the events.
  if (code < 16) tally_.commands[code]++;
  events_.command_decoded(code);
  switch (static_cast<device_command>(code)) {
    case device_command::reset_address:
      pointer_ = 0;
      pulsed_here_ = false;
      break;
    case device_command::load_data:
      phase_ = phase::word;
      word_use_ = word_use::data;
      break;
    case device_command::read_data:
      // The answer is fixed here, before its first bit is clocked out. A weak word needs a pulse
      // completed since the pointer was last set or moved.
      answer_ = memory_.weak(pointer_) && !pulsed_here_ ? erased_word : memory_.read(pointer_);
      phase_ = phase::answer_due;
      break;
    case device_command::increment_address:
      // The 16-bit pointer wraps from 0xFFFF to 0.
      pointer_++;
      pulsed_here_ = false;
      events_.increment_decoded();
      break;
    case device_command::begin_programming:
      pulse_running_ = true;
      pulse_address_ = pointer_;
      pulse_word_ = latch_;
      events_.pulse_started();
      break;
    case device_command::load_address:
      phase_ = phase::word;
      word_use_ = word_use::address;
      break;
    case device_command::read_address:
      answer_ = pointer_;
      phase_ = phase::answer_due;
      break;
    case device_command::end_programming:
      break;  // its first bit has already ended the pulse
    default:
      events_.unknown_command(code);
      break;
  }
}

}  // namespace vp
