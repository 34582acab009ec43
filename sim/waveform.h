// The vcd= waveform: a Value Change Dump of the programmer's lines and the device's decoded
// commands, one sample after each register access. Times are nanoseconds from the first
// sample (timescale 1 ns); a signal is written only when it changes, the command at each
// decode and when its word is complete.
#ifndef SIM_WAVEFORM_H
#define SIM_WAVEFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/path_walk.h"

namespace vp {

// The lines as the programmer drives them.
struct line_levels {
  bool vdd = false;
  bool vpp = false;
  bool clock = false;
  bool data_out = false;
  bool drive = false;
};

// The device's last decoded command since programming mode began.
struct decoded_command {
  int code = -1;             // -1: none yet
  int word = -1;             // its word once shifted in or answered in full; -1: not yet
  unsigned long number = 0;  // counts decodes, so the same command twice shows twice
};

// What one sample holds besides the lines.
struct device_view {
  int line_read = -1;  // the data line as the last status read returned it; -1: none yet
  decoded_command command;
};

// The command signal's value: "none", "load_data", "unknown_0x13", and with the word
// "load_data=0x1234". One token, as a VCD value must be.
std::string command_text(const decoded_command &command);

class waveform {
 public:
  waveform() = default;
  waveform(const waveform &) = delete;
  waveform &operator=(const waveform &) = delete;
  ~waveform();

  // Creates or empties the resolved file, named `shown_as` in reports, and writes the header;
  // a file that is not a regular one is refused. The dump stops growing at `max_bytes`.
  // Returns "" or the reason it cannot be used.
  std::string open(const walked_path &resolved, const std::string &shown_as, unsigned long long max_bytes);
  bool is_open() const { return fd_ >= 0; }

  // The state after a register access at `now_us` (the model's clock, microseconds). A time
  // not after the last one written moves on by 1 ns, so every change keeps its own instant.
  // Written out when both supply lines go off, so a run killed after a power-down keeps it.
  void sample(double now_us, const line_levels &lines, const device_view &device);

  // Marks the end time, writes everything out and closes the file.
  void close(double now_us);

  // Why recording stopped early (a write failed, or the dump reached its bound), once, for a
  // moment when standard error may be written; "" otherwise.
  std::string take_message();

 private:
  void stamp(double now_us);
  void sample_text(double now_us, const line_levels &lines, const device_view &device);
  void put(const char *format, ...) __attribute__((format(printf, 2, 3)));
  bool write_out();  // false once a write has failed; the file is then closed
  void stop(const std::string &message);

  int fd_ = -1;
  std::string shown_as_;
  std::string pending_;  // not yet written
  unsigned long long written_ = 0;
  unsigned long long max_bytes_ = 0;
  std::string message_;
  bool supply_was_on_ = false;
  bool started_ = false;
  double origin_us_ = 0;
  long long last_ns_ = 0;
  bool stamped_ = false;  // the current sample's time is written
  line_levels lines_;
  device_view device_;
};

}  // namespace vp

#endif
