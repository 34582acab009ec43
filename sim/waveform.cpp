/*
 * Turns samples of the programmer's lines and the device's commands into Value Change Dump text.
 * After open has written the header, sample compares the new state with the stored one and queues
 * the differences in pending_, which write_out empties into the file. A negative fd_ means no
 * recording, and sample and close then return at once. A write failure or reaching the size bound
 * goes through stop, which closes the file and keeps a message until take_message collects it.
 */
#include "sim/waveform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "sim/command_codes.h"
#include "sim/file_paths.h"

namespace vp {

namespace {

// One printable character per signal, in the order of the header.
constexpr char ID_VDD = '!', ID_VPP = '"', ID_CLOCK = '#', ID_DATA_OUT = '$', ID_DRIVE = '%', ID_LINE_READ = '&',
               ID_COMMAND = '\'';

// The identifier after each width must match the ID_ constants above, since the value lines refer
// to a signal by that character alone.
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
  // The length n is where the word gets appended. The longest name with its word,
  // "increment_address=0x1234", takes 24 characters, so 40 leave room.
  int n = name != nullptr ? snprintf(text, sizeof text, "%s", name)
                          : snprintf(text, sizeof text, "unknown_0x%2.2x", static_cast<unsigned>(command.code));
  if (command.word >= 0) snprintf(text + n, sizeof text - static_cast<size_t>(n), "=0x%4.4X", command.word);
  return text;
}

waveform::~waveform() {
  if (fd_ >= 0) ::close(fd_);
}

std::string waveform::open(const walked_path &resolved, const std::string &shown_as, unsigned long long max_bytes) {
  std::string reason;
  fd_ = open_beside(resolved, "", O_WRONLY | O_CREAT, reason);
  // Emptied only once open_beside has accepted the file; O_TRUNC is not among the flags, so a
  // refused file keeps its contents.
  if (fd_ >= 0 && ftruncate(fd_, 0) != 0) {
    reason = strerror(errno);
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) return reason == "not a regular file" ? "vcd file " + shown_as + " is not a regular file"
                                                     : "vcd file " + shown_as + ": " + reason;
  shown_as_ = shown_as;
  max_bytes_ = max_bytes;
  pending_ = header;
  // Written out at once: a run killed before its first power-down still leaves a valid dump,
  // and a file that takes nothing is refused here rather than found empty afterwards.
  if (!write_out()) {
    // The failed write_out left its full message here. The text after the last ": " is the
    // system's reason, and clearing the message keeps take_message from reporting the same failure
    // again.
    reason = message_.substr(message_.rfind(": ") + 2);
    message_.clear();
    return "vcd file " + shown_as + ": " + reason;
  }
  return "";
}

void waveform::put(const char *format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so the count is capped at the 127
  // characters the buffer can hold.
  if (n > 0) pending_.append(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

bool waveform::write_out() {
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
    // A signal before any byte went out is no failure; the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      stop("PIC17SIM: cannot write vcd file " + shown_as_ + ": " + strerror(n == 0 ? EIO : errno));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // written_ grows only when the whole buffer is out, so written_ plus the size of pending_ is the
  // length of the dump so far.
  written_ += done;
  pending_.clear();
  return true;
}

void waveform::stop(const std::string &message) {
  ::close(fd_);
  fd_ = -1;
  pending_.clear();
  message_ = message;
}

std::string waveform::take_message() {
  std::string out;
  out.swap(message_);
  return out;
}

void waveform::stamp(double now_us) {
  // The time goes out once per sample, before its first change; a sample that changes nothing
  // writes no time.
  if (stamped_) return;
  stamped_ = true;
  long long ns = std::llround((now_us - origin_us_) * 1000.0);
  // Times must rise strictly. With the origin at 100 us, 101.5 us gives #1500, and a second change
  // at that same reading gives #1501.
  if (ns <= last_ns_) ns = last_ns_ + 1;
  last_ns_ = ns;
  put("#%lld\n", ns);
}

void waveform::sample(double now_us, const line_levels &lines, const device_view &device) {
  if (fd_ < 0) return;
  size_t before = pending_.size();
  sample_text(now_us, lines, device);
  // The bound is tested after the sample has been formatted, so the one that would cross it is
  // dropped whole.
  if (written_ + pending_.size() > max_bytes_) {
    // Up to the last whole sample, so the dump stays valid.
    pending_.resize(before);
    char bound[24];
    snprintf(bound, sizeof bound, "%llu", max_bytes_ >> 20);
    // The queue goes out before stop, which discards it. If this write fails, write_out's own
    // message stands instead of the one about the bound.
    if (write_out())
      stop("PIC17SIM: vcd file " + shown_as_ + " reached vcdmax=" + bound + " MB: recording stopped");
    return;
  }
  bool supply_off = !lines.vdd && !lines.vpp;
  // Writes at 64 KiB or on the change from any supply on to both off; supply_was_on_ keeps later
  // samples with the supply still off from writing each time.
  if (pending_.size() >= (1u << 16) || (supply_off && supply_was_on_)) write_out();
  supply_was_on_ = !supply_off;
}

void waveform::sample_text(double now_us, const line_levels &lines, const device_view &device) {
  // The first sample sets time 0 and gives every signal a value, which the later samples, holding
  // differences only, build on.
  if (!started_) {
    started_ = true;
    origin_us_ = now_us;
    put("#0\n$dumpvars\n");
    put("%d%c\n%d%c\n%d%c\n%d%c\n%d%c\n%c%c\ns%s %c\n$end\n", lines.vdd, ID_VDD, lines.vpp, ID_VPP,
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
    put("%d%c\n", now, id);
  };
  bit(ID_VDD, lines_.vdd, lines.vdd);
  bit(ID_VPP, lines_.vpp, lines.vpp);
  bit(ID_CLOCK, lines_.clock, lines.clock);
  bit(ID_DATA_OUT, lines_.data_out, lines.data_out);
  bit(ID_DRIVE, lines_.drive, lines.drive);
  if (device.line_read != device_.line_read) {
    stamp(now_us);
    put("%c%c\n", line_read_char(device.line_read), ID_LINE_READ);
  }
  const decoded_command &was = device_.command, &now = device.command;
  // A repeated command differs in its number, while a word completed later differs only in word;
  // either one writes the signal again.
  if (now.number != was.number || now.word != was.word || now.code != was.code) {
    stamp(now_us);
    put("s%s %c\n", command_text(device.command).c_str(), ID_COMMAND);
  }
  lines_ = lines;
  device_ = device;
}

void waveform::close(double now_us) {
  if (fd_ < 0) return;
  // A run without samples still gets its initial values at time 0, from the default lines. That
  // sample may itself stop the recording, hence the second test of fd_.
  if (!started_) sample(now_us, lines_, device_);
  if (fd_ < 0) return;
  size_t before = pending_.size();
  stamped_ = false;
  stamp(now_us);
  // The end time is left out when it would cross the bound.
  if (written_ + pending_.size() > max_bytes_) pending_.resize(before);
  if (!write_out()) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace vp
