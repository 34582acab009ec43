// The PIC17SIM settings: what the virtual hardware is, and which faults it shows.
#ifndef SIM_SETTINGS_H
#define SIM_SETTINGS_H

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_memory.h"

namespace vp {

struct hard_word {
  uint16_t address;
  unsigned long pulses;  // pulses before the word stores
};

// access= above a millisecond would stand for no port there is.
constexpr unsigned long MAX_ACCESS_NS = 1000000;

struct sim_settings {
  std::string chip_path;                 // "" keeps the device in memory
  const device_type *type = nullptr;     // of a new device; set by parse_settings
  unsigned rev = 0;
  uint16_t ports[3] = {0x378, 0, 0};
  uint8_t data = 0x00;                   // the data register as the port is found
  bool absent = false;
  bool strict = false;
  // Real time every register access takes at least, standing for the system call and the
  // port's bus cycle of a real port.
  unsigned long access_ns = 0;
  std::vector<unsigned long> fail_transfers;  // ascending, no repeats
  std::vector<hard_word> hard_words;
  std::vector<uint16_t> weak_words;
  std::vector<unsigned long> key_increments;  // ascending, no repeats
  unsigned long kill_increment = 0;           // 0: never
  int kill_signal = SIGKILL;                  // what kill= sends, unless it names another
  std::string log_path;
  std::string vcd_path;  // "" writes no waveform
  unsigned long vcd_max_mb = 256;  // the dump stops growing past this many MiB
};

// vcdmax= above a tebibyte would only fill the disk.
constexpr unsigned long MAX_VCD_MB = 1048576;

// Returns "" or the reason the text is refused.
std::string parse_settings(const std::string &text, sim_settings &out);

// The settings of one port's own variable (PIC17SIM_LPTn) over the general ones (PIC17SIM):
// a setting `for_port` names replaces every one of that name in `general`, repeatable ones
// (fail=, hard=, key=, weak=) included; the rest of `general` stays.
std::string combine_settings(const std::string &general, const std::string &for_port);

}  // namespace vp

#endif
