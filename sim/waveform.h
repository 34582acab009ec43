// The vcd= waveform: a Value Change Dump of the programmer's lines and the device's decoded
// commands, one sample after each register access. Times are nanoseconds from the first
// sample (timescale 1 ns); a signal is written only when it changes, the command at each
// decode and when its word is complete.
#ifndef SIM_WAVEFORM_H
#define SIM_WAVEFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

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

  // Creates or truncates the file and writes the header. Returns "" or the reason it cannot.
  std::string open(const std::string &path);
  bool is_open() const { return file_ != nullptr; }

  // The state after a register access at `now_us` (the model's clock, microseconds). A time
  // not after the last one written moves on by 1 ns, so every change keeps its own instant.
  // Written out when both supply lines go off, so a run killed after a power-down keeps it.
  void sample(double now_us, const line_levels &lines, const device_view &device);

  // Marks the end time, writes everything out and closes the file. Returns "" or the reason
  // some of it could not be written.
  std::string close(double now_us);

 private:
  void stamp(double now_us);

  FILE *file_ = nullptr;
  bool started_ = false;
  double origin_us_ = 0;
  long long last_ns_ = 0;
  bool stamped_ = false;  // the current sample's time is written
  line_levels lines_;
  device_view device_;
};

}  // namespace vp

#endif
