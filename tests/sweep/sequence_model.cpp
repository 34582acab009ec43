#include "tests/sweep/sequence_model.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/family_types.h"

namespace {

const uint16_t ERASED = 0xFFFF;
const unsigned USER_WORDS = 0x4000;
const unsigned CONFIG_BASE = 0xFE00;
const unsigned ID_LOCATION = 0xFDFF;

const char *const TRANSMISSION_ERROR = "Command or data transmission error";
const char *const NEW_DEVICE_ID_REPORT = "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n";
const char *const CHECK_READ_FAILED = "The device could not be read to check it against the file: nothing was programmed\n";
const char *const NOT_IDENTIFIED =
    "The device could not be identified (its identification read lost a command): nothing was programmed\n";
// A gap of more erased words than this is crossed with one load address, of fewer with
// increments: 3 increments hold the waits of one load address.
const unsigned MOST_INCREMENTS_FOR_A_GAP = 3;

std::string format(const char *pattern, unsigned a, unsigned b = 0) {
  char text[96];
  snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The device as the sequences rely on it: an address pointer, the word last loaded, EPROM
// words that only lose bits, and configuration location k as bit k of the configuration word.
struct device {
  uint16_t pointer = 0;
  uint16_t held = ERASED;
  std::map<unsigned, uint16_t> words;

  uint16_t word_at(unsigned address) const {
    auto found = words.find(address);
    return found == words.end() ? ERASED : found->second;
  }
  void store(unsigned address, uint16_t value) {
    if (value == ERASED) words.erase(address);
    else words[address] = value;
  }
  void program() {
    if (pointer < USER_WORDS) store(pointer, word_at(pointer) & held);
    else if (pointer >= CONFIG_BASE && pointer < CONFIG_BASE + 16)
      store(CONFIG_BASE, word_at(CONFIG_BASE) & static_cast<uint16_t>(~(1u << (pointer - CONFIG_BASE))));
  }
};

// Transfers towards the device, counted from 1; the one asked for is not echoed at its first
// bit and the device never sees it. Only one is lost in a run, so once it is gone the
// numbers of later transfers no longer matter. A loss due at the first transfer after a
// power cycle is dropped with the cycle: the virtual programmer lets it go with the mode.
// Without a programmer (lost_all) every transfer is lost.
class lossy_link {
 public:
  lossy_link(unsigned long lost, std::vector<transfer_place> *places, bool lost_all = false)
      : lost_(lost), lost_all_(lost_all), places_(places) {}

  void at(transfer_place::area_kind area, unsigned index) { place_ = {area, index}; }

  bool reset_address_pointer() {
    if (!send()) return false;
    device_.pointer = 0;
    return true;
  }
  bool increment_address() {
    if (!send()) return false;
    device_.pointer++;
    return true;
  }
  // The word goes only after its command was echoed.
  bool load_address(uint16_t address) {
    if (!send() || !send()) return false;
    device_.pointer = address;
    return true;
  }
  bool load_data(uint16_t word) {
    if (!send() || !send()) return false;
    device_.held = word;
    return true;
  }
  // Read data, its echo looked at: false, and no answer, when it was lost.
  bool checked_read() { return send(); }
  uint16_t word_read() const { return device_.word_at(device_.pointer); }
  uint16_t pointer() const { return device_.pointer; }
  // Supply off, and on again for the next sequence.
  // A pulse the supply cuts stores nothing.
  void power_cycle() {
    if (lost_ == sent_ + 1) lost_ = 0;
    device_.pointer = 0;
    pulse_running_ = false;
  }
  // A pulse whose begin-programming is lost is not given; a lost end-programming changes
  // nothing, as the next command ends the pulse.
  void program_cycle(bool send_end) {
    if (!send()) return;
    pulse_running_ = true;
    if (send_end) send();
  }

  const device &chip() const { return device_; }

 private:
  // A transfer lost at its first bit is never clocked in; one that is ends a running pulse
  // with its first clock edge, which stores the pulse's word.
  bool send() {
    sent_++;
    if (places_ != nullptr) places_->push_back(place_);
    bool delivered = !lost_all_ && sent_ != lost_;
    if (delivered && pulse_running_) {
      pulse_running_ = false;
      device_.program();
    }
    return delivered;
  }

  unsigned long lost_;
  bool lost_all_;
  unsigned long sent_ = 0;
  bool pulse_running_ = false;
  std::vector<transfer_place> *places_;
  transfer_place place_ = {transfer_place::start, 0};
  device device_;
};

class etchor_run {
 public:
  etchor_run(const etchor_image &image, unsigned long lost, std::vector<transfer_place> *places,
             bool lost_all = false)
      : image_(image), link_(lost, places, lost_all) {}

  expected_run result() {
    const int last = static_cast<int>(image_.user.size()) - 1;
    expected_run r;
    r.out = "Reading input file...\n";
    out_ = &r.out;
    err_ = &r.err;
    int code = program(last);
    r.completed = code == 0;
    r.device = link_.chip().words;
    r.status = std::abs(code);
    if (code == 0) {
      r.out += "Device programmed correctly\n";
      return r;
    }
    unsigned image_value;
    if (code < 0) {
      r.out += format("Configuration data error at address 0x%4.4x\n", address_);
      image_value = image_.config[address_];
    } else {
      r.out += format("Program error at address 0x%4.4x\n", address_);
      image_value = address_ <= static_cast<unsigned>(last) ? image_.user[address_] : ERASED;
    }
    r.out += format("Data value 0x%4.4x, PIC17C766 data value 0x%4.4x\n", image_value, data_read_);
    const char *text = r.status == 2 ? "Reprogram count loop exceeded ( > 25 goes )"
                       : r.status == 3 ? "Program data verification failed"
                                       : TRANSMISSION_ERROR;
    r.out += std::string(text) + "\n";
    return r;
  }

 private:
  // The words the passes take: on the blank device of the sweep, those the image does not
  // hold erased.
  bool planned(unsigned address) const { return image_.user[address] != ERASED; }

  // Moves the pointer from the word after the last one taken to `address`.
  bool move_to(unsigned address) {
    unsigned gap = address - link_.pointer();
    if (gap > MOST_INCREMENTS_FOR_A_GAP) return link_.load_address(static_cast<uint16_t>(address));
    for (; gap > 0; gap--)
      if (!link_.increment_address()) return false;
    return true;
  }

  // The check's read of the whole device (the sweep's is of the largest type) and the 16
  // configuration locations, every echo looked at: 0, or the failure code as the
  // programming's would be.
  int check_read() {
    data_read_ = 0;
    link_.at(transfer_place::start, 0);
    address_ = 0;
    if (!link_.reset_address_pointer()) return 6;
    for (address_ = 0; address_ < USER_WORDS; address_++) {
      link_.at(transfer_place::check, address_);
      if (!link_.checked_read()) return 6;
      data_read_ = link_.word_read();
      if (!link_.increment_address()) return 6;
    }
    address_ = 0;
    link_.at(transfer_place::check, CONFIG_BASE);
    if (!link_.load_address(CONFIG_BASE)) return -6;
    for (address_ = 0; address_ < 16; address_++) {
      link_.at(transfer_place::check, CONFIG_BASE + address_);
      if (!link_.checked_read()) return -6;
      data_read_ = link_.word_read();
      if (!link_.increment_address()) return -6;
    }
    return 0;
  }

  // 0, or the failure code with its sign: positive in the user area, negative in the
  // configuration area.
  int program(int last) {
    // The identification read, in a power cycle of its own: nothing is programmed on a part
    // not identified, which is reported as the loss of the first command. The device of the
    // sweep is of the largest type, so once named it takes the file.
    link_.at(transfer_place::identification, 0);
    bool identified = link_.load_address(ID_LOCATION) && link_.checked_read();
    link_.power_cycle();
    if (!identified) {
      *err_ += NOT_IDENTIFIED;
      return 6;
    }
    *err_ += NEW_DEVICE_ID_REPORT;
    *out_ += format("File read, programming to address 0x%4.4x\n", last);

    // The check, in a power cycle of its own: a blank device takes any file.
    int check = check_read();
    link_.power_cycle();
    if (check != 0) {
      *err_ += CHECK_READ_FAILED;
      return check;
    }

    *out_ += "To abort printing, hit any key.\nProgramming user data area...\n";
    link_.at(transfer_place::start, 0);
    data_read_ = 0;
    address_ = 0;
    if (!link_.reset_address_pointer()) return 6;
    for (address_ = 0; address_ <= static_cast<unsigned>(last); address_++) {
      if (!planned(address_)) continue;
      link_.at(transfer_place::programming, address_);
      if (!move_to(address_)) return 6;
      uint16_t word = image_.user[address_];
      if (!link_.load_data(word)) return 6;
      int trials = 0;
      for (;;) {
        link_.program_cycle(false);
        // A lost read-back is the link's fault: no word is received and nothing judged.
        if (!link_.checked_read()) return 6;
        data_read_ = link_.word_read();
        trials++;
        if (data_read_ == word) break;
        if (trials == 25) return 2;
      }
      for (int k = 0; k < 3 * trials; k++) link_.program_cycle(true);
      if (!link_.increment_address()) return 6;
    }

    // This verify pass reads through word `last`, as the programming pass wrote it.
    *out_ += "Verifying user data area...\n";
    link_.at(transfer_place::verify, address_);
    if (!link_.reset_address_pointer()) return 6;
    for (address_ = 0; address_ <= static_cast<unsigned>(last); address_++) {
      if (!planned(address_)) continue;
      link_.at(transfer_place::verify, address_);
      if (!move_to(address_)) return 6;
      if (!link_.checked_read()) return 6;
      data_read_ = link_.word_read();
      if (data_read_ != image_.user[address_]) return 3;
      if (!link_.increment_address()) return 6;
    }
    if (!image_.do_config) return 0;

    *out_ += "Programming config data...\n";
    address_ = 0;
    link_.at(transfer_place::configuration, 0);
    if (!link_.load_address(CONFIG_BASE)) return -6;
    for (address_ = 0; address_ < 16; address_++) {
      link_.at(transfer_place::configuration, address_);
      if (image_.config[address_] == 0x0000) {
        if (!link_.load_data(0x0000)) return -6;
        for (int k = 0; k < 100; k++) link_.program_cycle(true);
      }
      if (!link_.increment_address()) return -6;
    }
    return 0;
  }

  const etchor_image &image_;
  lossy_link link_;
  std::string *out_ = nullptr;
  std::string *err_ = nullptr;
  unsigned address_ = 0;
  uint16_t data_read_ = 0;
};

std::string identification_report(uint16_t id) {
  std::string type = "Device is of unknown type";
  for (const family_type &known : FAMILY_TYPES)
    if ((id >> 5) == known.type_code) type = std::string("Device is a ") + known.name + ",";
  return format("Device ID = 0x%4.4x\n", id) + type + format(" Revision code 0x%3.3x\n", id & 0x1Fu);
}

// 0, or 6 / -6 with `address` where the read stopped. Every command's echo is looked at,
// read data's included.
int read_device(lossy_link &link, unsigned &address) {
  link.at(transfer_place::start, 0);
  if (!link.reset_address_pointer()) return 6;
  for (address = 0; address < USER_WORDS; address++) {
    link.at(transfer_place::user_read, address);
    if (!link.checked_read() || !link.increment_address()) return 6;
  }
  link.at(transfer_place::config_read, 0);
  if (!link.load_address(CONFIG_BASE)) return -6;
  for (address = 0; address < 16; address++) {
    link.at(transfer_place::config_read, address);
    if (!link.checked_read() || !link.increment_address()) return -6;
  }
  link.at(transfer_place::identification, 0);
  if (!link.load_address(ID_LOCATION) || !link.checked_read()) return -6;
  return 0;
}

expected_run siphor_run(unsigned long lost, uint16_t id_word, std::vector<transfer_place> *places) {
  lossy_link link(lost, places);
  unsigned address = 0;
  int code = read_device(link, address);
  expected_run r;
  r.completed = code == 0;
  r.status = code & 0xFF;
  r.out = "Reading device...\n" + identification_report(code == 0 ? id_word : 0);
  if (code > 0) r.out += format("Device read error at address 0x%4.4x\n", address);
  if (code < 0) r.out += format("Device read error at config address 0x%4.4x\n", address);
  if (code != 0) r.out += std::string(TRANSMISSION_ERROR) + "\n";
  else r.out += "Device Read correctly, writing file...\nFile written correctly.\n";
  return r;
}

}  // namespace

expected_run etchor_with_lost_transfer(const etchor_image &image, unsigned long lost) {
  return etchor_run(image, lost, nullptr).result();
}

expected_run etchor_without_programmer(const etchor_image &image) {
  return etchor_run(image, 0, nullptr, true).result();
}

std::vector<transfer_place> etchor_transfers(const etchor_image &image) {
  std::vector<transfer_place> places;
  etchor_run(image, 0, &places).result();
  return places;
}

expected_run siphor_with_lost_transfer(unsigned long lost, uint16_t id_word) {
  return siphor_run(lost, id_word, nullptr);
}

std::vector<transfer_place> siphor_transfers() {
  std::vector<transfer_place> places;
  siphor_run(0, 0, &places);
  return places;
}
