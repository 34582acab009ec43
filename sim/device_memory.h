// The device's memory physics: EPROM words that only lose bits, the identification and
// configuration words, code protection, and words that need more than one pulse.
#ifndef SIM_DEVICE_MEMORY_H
#define SIM_DEVICE_MEMORY_H

#include <cstdint>
#include <string>
#include <vector>

namespace vp {

struct device_type {
  const char *name;    // as in type=
  uint16_t code;       // identification word bits 5 to 15
  uint16_t user_words;
};

// By type= name (the 'a' of 756a in either case), or nullptr.
const device_type *device_type_named(const std::string &name);
// By the type code of an identification word, or nullptr.
const device_type *device_type_of_id(uint16_t id_word);
const device_type &default_device_type();
// Every type= name, for a refusal to list: "752, 756 or 766".
std::string device_type_names();

constexpr uint16_t id_location = 0xFDFF;
constexpr uint16_t config_location = 0xFE00;
constexpr uint16_t erased_word = 0xFFFF;
// A word that needs more pulses than this never stores.
constexpr unsigned long most_pulses_to_store = 25;

// Told of every change of a stored word the moment it happens.
class memory_observer {
 public:
  virtual ~memory_observer() = default;
  // `address` is a user word address or config_location.
  virtual void word_changed(uint16_t address, uint16_t value) = 0;
};

class device_memory {
 public:
  // A blank device of the default type, so a memory is usable from the start.
  device_memory() { start_blank(default_device_type(), 0); }

  // A blank device: every word erased, configuration unprogrammed.
  void start_blank(const device_type &type, unsigned rev);

  // The word the device sends for a read at this pointer value.
  uint16_t read(uint16_t address) const;
  // A pulse with `word` at this pointer value that ran its full length.
  void complete_pulse(uint16_t address, uint16_t word);

  const device_type &type() const { return *type_; }
  uint16_t stored(uint16_t address) const;
  void set_stored(uint16_t address, uint16_t value);
  uint16_t config() const { return config_; }
  void set_config(uint16_t value);
  uint16_t id() const { return id_; }
  bool code_protected() const { return (config_ & 0x8050) == 0; }
  void set_pulses_needed(uint16_t address, unsigned long pulses);
  // A weak word reads as stored only straight after a pulse at it; any later read finds the
  // charge gone and gives the erased value.
  void set_weak(uint16_t address);
  bool weak(uint16_t address) const { return address < weak_.size() && weak_[address]; }
  unsigned long pulses_at(uint16_t address) const { return pulses_[address]; }

  // Whether anything was stored since the last mark_saved.
  bool changed() const { return changed_; }
  void mark_changed() { changed_ = true; }
  void mark_saved() { changed_ = false; }
  // Whether the device is as a new one of its type: nothing stored, configuration erased.
  bool blank() const;

  void set_observer(memory_observer *observer) { observer_ = observer; }

 private:
  const device_type *type_ = &default_device_type();
  std::vector<uint16_t> user_;    // user area of the largest type
  std::vector<uint32_t> needed_;  // pulses each user word takes
  std::vector<uint32_t> pulses_;  // completed pulses by pointer value
  std::vector<bool> weak_;        // by user word address
  uint16_t id_ = 0;
  uint16_t config_ = erased_word;
  bool changed_ = false;
  memory_observer *observer_ = nullptr;
};

// What a protected device sends instead of a user word; never the word itself.
uint16_t scrambled(uint16_t address, uint16_t stored);

}  // namespace vp

#endif
