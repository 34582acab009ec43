/*
 * Models a device's stored words, how they read back and what programming pulses do to them.
 * start_blank sets the type, from which the other calls take their bounds, and resets words, pulse
 * counts and limits. Loading replaces words through set_stored and set_config, while
 * complete_pulse can only clear bits. A change made through these three flags the memory as
 * changed and then goes to the observer, if there is one.
 */
#include "sim/device_memory.h"

#include <cctype>
#include <iterator>

namespace vp {

namespace {

constexpr uint32_t USER_AREA_OF_LARGEST = 0x4000;

// Name, type code (the identification word above its five revision bits) and number of user words.
const device_type types[] = {
    {"752", 0x15, 0x2000}, {"756", 0x01, 0x4000}, {"756a", 0x11, 0x4000},
    {"762", 0x0D, 0x2000}, {"766", 0x09, 0x4000},
};

}  // namespace

const device_type *device_type_named(const std::string &name) {
  std::string lower;
  // tolower is undefined for negative values, which a plain char may hold; hence the cast to
  // unsigned char.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto &t : types)
    if (lower == t.name) return &t;
  return nullptr;
}

const device_type *device_type_of_id(uint16_t id_word) {
  // 0x02A3 >> 5 is 0x15, a 752; the low five bits give revision 3.
  for (const auto &t : types)
    if ((id_word >> 5) == t.code) return &t;
  return nullptr;
}

// Chosen by position, the 766: a row inserted before it changes the default.
const device_type &default_device_type() { return types[4]; }

std::string device_type_names() {
  std::string names;
  for (const auto &t : types) {
    bool last = &t == std::end(types) - 1;
    names += (names.empty() ? "" : last ? " or " : ", ") + std::string(t.name);
  }
  return names;
}

// A fixed mask that is never 0, so every protected word reads differently from its store.
uint16_t scrambled(uint16_t address, uint16_t stored) {
  uint16_t mask = static_cast<uint16_t>((address * 0x9E37u) ^ 0x5AC3u);
  if (mask == 0) mask = 0x8001;
  return static_cast<uint16_t>(stored ^ mask);
}

void device_memory::start_blank(const device_type &type, unsigned rev) {
  type_ = &type;
  user_.assign(USER_AREA_OF_LARGEST, erased_word);
  needed_.assign(USER_AREA_OF_LARGEST, 1);
  weak_.assign(USER_AREA_OF_LARGEST, false);
  // Covers the full 16-bit range because complete_pulse counts at an address before it looks at
  // what lies there.
  pulses_.assign(0x10000, 0);
  id_ = static_cast<uint16_t>(type.code << 5 | (rev & 0x1F));
  config_ = erased_word;
  changed_ = false;
}

uint16_t device_memory::stored(uint16_t address) const {
  return address < type_->user_words ? user_[address] : erased_word;
}

void device_memory::set_stored(uint16_t address, uint16_t value) {
  if (address >= type_->user_words) return;
  user_[address] = value;
  changed_ = true;
  if (observer_ != nullptr) observer_->word_changed(address, value);
}

void device_memory::set_config(uint16_t value) {
  config_ = value;
  changed_ = true;
  // Reported under config_location, by which the journal tells it from a user word when replaying.
  if (observer_ != nullptr) observer_->word_changed(config_location, value);
}

bool device_memory::blank() const {
  if (config_ != erased_word) return false;
  for (uint32_t a = 0; a < type_->user_words; a++)
    if (user_[a] != erased_word) return false;
  return true;
}

void device_memory::set_weak(uint16_t address) {
  if (address < weak_.size()) weak_[address] = true;
}

void device_memory::set_pulses_needed(uint16_t address, unsigned long pulses) {
  if (address < USER_AREA_OF_LARGEST)
    needed_[address] = pulses > most_pulses_to_store ? UINT32_MAX : static_cast<uint32_t>(pulses);
}

uint16_t device_memory::read(uint16_t address) const {
  // Protection disguises user words only; the identification and configuration words read as they
  // are.
  if (address < type_->user_words)
    return code_protected() ? scrambled(address, user_[address]) : user_[address];
  if (address == id_location) return id_;
  if (address == config_location) return config_;
  return erased_word;
}

void device_memory::complete_pulse(uint16_t address, uint16_t word) {
  // Capped below UINT32_MAX, which stands for "never stores".
  if (pulses_[address] < UINT32_MAX - 1) pulses_[address]++;
  if (address < type_->user_words) {
    // The pulse is already counted here, even if protection or a count still too low keeps it from
    // storing.
    if (code_protected() || pulses_[address] < needed_[address]) return;
    // Programming clears bits and cannot set them: 0x0F0F programmed with 0x00FF becomes 0x000F.
    uint16_t after = static_cast<uint16_t>(user_[address] & word);
    if (after == user_[address]) return;
    changed_ = true;
    user_[address] = after;
    if (observer_ != nullptr) observer_->word_changed(address, after);
  } else if (address >= config_location && address <= config_location + 15) {
    // The address alone picks the bit and `word` plays no part: config_location + 3 clears bit 3.
    uint16_t after = static_cast<uint16_t>(config_ & ~(1u << (address - config_location)));
    if (after == config_) return;
    changed_ = true;
    config_ = after;
    if (observer_ != nullptr) observer_->word_changed(config_location, after);
  }
}

}  // namespace vp
