#include "sim/waveform.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "sim/command_codes.h"

namespace vp {

namespace {

// One printable character per signal, in the order of the header.
constexpr char ID_VDD = '!', ID_VPP = '"', ID_CLOCK = '#', ID_DATA_OUT = '$', ID_DRIVE = '%', ID_LINE_READ = '&',
               ID_COMMAND = '\'';

const char *const header =
    "$version PIC17SIM virtual programmer $end\n"
    "$comment time 0 is the first register access $end\n"
    "$timescale 1 ns $end\n"
    "$scope module programmer $end\n"
    "$var wire 1 ! Vdd $end\n"
    "$var wire 1 \" Vpp $end\n"
    "$var wire 1 # clock $end\n"
    "$var wire 1 $ data_out $end\n"
    "$var wire 1 % drive $end\n"
    "$var wire 1 & data_read $end\n"
    "$var string 0 ' command $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

char line_read_char(int level) { return level < 0 ? 'x' : level != 0 ? '1' : '0'; }

}  // namespace

std::string command_text(const decoded_command &command) {
  if (command.code < 0) return "none";
  const char *name = nullptr;
  switch (static_cast<device_command>(command.code)) {
    case device_command::reset_address: name = "reset_address"; break;
    case device_command::load_data: name = "load_data"; break;
    case device_command::read_data: name = "read_data"; break;
    case device_command::increment_address: name = "increment_address"; break;
    case device_command::begin_programming: name = "begin_programming"; break;
    case device_command::load_address: name = "load_address"; break;
    case device_command::read_address: name = "read_address"; break;
    case device_command::end_programming: name = "end_programming"; break;
  }
  char text[40];
  int n = name != nullptr ? snprintf(text, sizeof text, "%s", name)
                          : snprintf(text, sizeof text, "unknown_0x%2.2x", static_cast<unsigned>(command.code));
  if (command.word >= 0) snprintf(text + n, sizeof text - static_cast<size_t>(n), "=0x%4.4X", command.word);
  return text;
}

waveform::~waveform() {
  if (file_ != nullptr) fclose(file_);
}

std::string waveform::open(const std::string &path) {
  file_ = fopen(path.c_str(), "w");
  if (file_ == nullptr) return strerror(errno);
  setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  fputs(header, file_);
  // Written out at once: a run killed before its first power-down still leaves a valid dump,
  // and a file that takes nothing is refused here rather than found empty afterwards.
  if (fflush(file_) != 0) {
    std::string reason = strerror(errno);
    fclose(file_);
    file_ = nullptr;
    return reason;
  }
  return "";
}

void waveform::stamp(double now_us) {
  if (stamped_) return;
  stamped_ = true;
  long long ns = std::llround((now_us - origin_us_) * 1000.0);
  if (ns <= last_ns_) ns = last_ns_ + 1;
  last_ns_ = ns;
  fprintf(file_, "#%lld\n", ns);
}

void waveform::sample(double now_us, const line_levels &lines, const device_view &device) {
  if (file_ == nullptr) return;
  if (!started_) {
    started_ = true;
    origin_us_ = now_us;
    fputs("#0\n$dumpvars\n", file_);
    fprintf(file_, "%d%c\n%d%c\n%d%c\n%d%c\n%d%c\n%c%c\ns%s %c\n$end\n", lines.vdd, ID_VDD, lines.vpp, ID_VPP,
            lines.clock, ID_CLOCK, lines.data_out, ID_DATA_OUT, lines.drive, ID_DRIVE,
            line_read_char(device.line_read), ID_LINE_READ, command_text(device.command).c_str(), ID_COMMAND);
    lines_ = lines;
    device_ = device;
    return;
  }
  stamped_ = false;
  auto bit = [&](char id, bool before, bool now) {
    if (before == now) return;
    stamp(now_us);
    fprintf(file_, "%d%c\n", now, id);
  };
  bit(ID_VDD, lines_.vdd, lines.vdd);
  bit(ID_VPP, lines_.vpp, lines.vpp);
  bit(ID_CLOCK, lines_.clock, lines.clock);
  bit(ID_DATA_OUT, lines_.data_out, lines.data_out);
  bit(ID_DRIVE, lines_.drive, lines.drive);
  if (device.line_read != device_.line_read) {
    stamp(now_us);
    fprintf(file_, "%c%c\n", line_read_char(device.line_read), ID_LINE_READ);
  }
  const decoded_command &was = device_.command, &now = device.command;
  if (now.number != was.number || now.word != was.word || now.code != was.code) {
    stamp(now_us);
    fprintf(file_, "s%s %c\n", command_text(device.command).c_str(), ID_COMMAND);
  }
  bool supply_was = lines_.vdd || lines_.vpp;
  lines_ = lines;
  device_ = device;
  if (supply_was && !lines.vdd && !lines.vpp) fflush(file_);
}

std::string waveform::close(double now_us) {
  if (file_ == nullptr) return "";
  if (!started_) sample(now_us, lines_, device_);
  stamped_ = false;
  stamp(now_us);
  bool failed = fflush(file_) != 0 || ferror(file_) != 0;
  std::string reason = failed ? strerror(errno) : "";
  if (fclose(file_) != 0 && !failed) reason = strerror(errno);
  file_ = nullptr;
  return reason;
}

}  // namespace vp
