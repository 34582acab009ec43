#include "sim/programmer_model.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "sim/command_codes.h"

namespace vp {

namespace {

// When set, it replaces the clock for the strict stamps and model_time_us, but not for the cost of
// an access.
double (*time_source)() = nullptr;

double now_us() {
  if (time_source != nullptr) return time_source();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Whole nanoseconds, so that differences are exact.
long long now_ns() {
  if (time_source != nullptr) return std::llround(time_source() * 1000.0);
  return monotonic_nanoseconds();
}

// Under strict with the real clock, the model's reading of an access is also where the wait
// after it starts (platform/clock.h): the model judges each wait from the very instant the
// link timed it from, and the clock is read once.
long long kept(long long ns) {
  keep_access_reading(ns);
  return ns;
}

// An access that takes no time: one reading, its start and its end.
long long access_stamp_ns() { return time_source == nullptr ? kept(monotonic_nanoseconds()) : now_ns(); }

// Each kind's first few short waits are listed in the log; the rest are counted.
constexpr unsigned long LISTED_PER_KIND = 20;

// The bus cost is real time whatever clock strict reads.
uint64_t monotonic_ns() { return static_cast<uint64_t>(monotonic_nanoseconds()); }

// Busy, as a system call and a bus cycle keep the processor: a sleep would be far too coarse.
// Returns the time it ended.
uint64_t take_access_time(uint64_t started, unsigned long ns) {
  uint64_t now;
  // The clock is read at least once, so the returned time is valid even for a wait of 0.
  while ((now = monotonic_ns()) - started < ns) {
  }
  return now;
}

// Text beyond 159 characters is cut off. The attribute lets the compiler check the arguments
// against the format.
__attribute__((format(printf, 1, 2))) std::string formatted(const char *format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

void set_model_time_source(double (*source)()) { time_source = source; }
double model_time_us() { return now_us(); }

// data_out is the register bit whether or not the PC drives the line, so it has to be read
// together with drive.
line_levels programmer_model::lines() const {
  line_levels l;
  l.vdd = (data_ & VDD) != 0;
  l.vpp = (data_ & VPP) != 0;
  l.clock = (control_ & CLOCK) != 0;
  l.data_out = (data_ & OUT) != 0;
  l.drive = (data_ & DRIVE) != 0;
  return l;
}

uint8_t programmer_model::read(unsigned reg) {
  if (access_ns_ == 0) {
    if (settings_.strict) at_ = access_stamp_ns();
    return read_now(reg);
  }
  if (settings_.strict) at_ = now_ns();
  // One clock read serves both where the two clocks are one.
  bool real_clock = settings_.strict && time_source == nullptr;
  uint64_t started = real_clock ? static_cast<uint64_t>(at_) : monotonic_ns();
  uint8_t value = read_now(reg);
  uint64_t ended = take_access_time(started, access_ns_);
  if (real_clock) kept(static_cast<long long>(ended));
  return value;
}

uint8_t programmer_model::read_now(unsigned reg) {
  tally_.reads++;
  switch (reg) {
    case REG_DATA:
      return data_;
    case REG_STATUS: {
      // With no device the line bit reads 1 whatever the registers hold.
      if (settings_.absent) return STATUS_PATTERN | STATUS_LINE;
      if ((data_ & VDD) == 0) return STATUS_PATTERN;  // the input buffer is unpowered
      if (programming_ && settings_.strict) check_wait(wait_kind::line_before_read, line_changed_at_);
      bool line = line_level();
      if (programming_ && protocol_.waiting_for_first_bit()) {
        // The echo of a transfer's first bit: a transfer attempt. One that was checked and
        // then given up without a clock edge was still sent, and counts.
        if (attempt_open_) attempt_abandoned();
        attempt_open_ = true;
        // Asked after an earlier attempt has been counted. With 2 transfers counted and a fault at
        // 3, the first echo read is inverted; a second read without a clock edge makes the count
        // 3, uses up the fault and returns the true level.
        if (echo_inverted()) line = !line;
      }
      return static_cast<uint8_t>(STATUS_PATTERN | (line ? STATUS_LINE : 0));
    }
    case REG_CONTROL:
      // Bits 6 and 7 are not wired back on many ports; they read 1.
      return static_cast<uint8_t>(control_ | 0xC0);
    default:
      return 0xFF;
  }
}

void programmer_model::write(unsigned reg, uint8_t value) {
  if (access_ns_ == 0) {
    if (settings_.strict) at_ = access_stamp_ns();
  } else {
    uint64_t ended = take_access_time(monotonic_ns(), access_ns_);
    if (settings_.strict) at_ = time_source == nullptr ? kept(static_cast<long long>(ended)) : now_ns();
  }
  write_now(reg, value);
}

void programmer_model::write_now(unsigned reg, uint8_t value) {
  // A write to any other register is counted as an access and otherwise ignored.
  tally_.writes++;
  if (reg == REG_DATA) write_data(value);
  else if (reg == REG_CONTROL) write_control(value);
}

void programmer_model::write_data(uint8_t value) {
  uint8_t before = data_;
  // Taken before data_ changes, since line_level works from the register.
  bool line_was = settings_.strict && line_level();
  data_ = value;
  // The value is kept even without a device, so the register still reads back what was written.
  if (settings_.absent) return;
  // Goes first because it may enter or leave programming mode, and the tests below depend on the
  // mode after the write.
  if ((before ^ value) & (VDD | VPP)) supply_changed(before);
  if (settings_.strict && programming_) {
    if (line_level() != line_was) line_changed_at_ = at_;
    // A change of OUT while the PC is not driving leaves the line level alone but still counts as
    // activity for the wait before the programming voltage goes off.
    if ((before ^ value) & (DRIVE | OUT)) activity_at_ = at_;
    // The answer's turnaround counts from the release when that comes after the command.
    if ((before & DRIVE) != 0 && (value & DRIVE) == 0 && pending_ && pending_kind_ == wait_kind::read_turnaround)
      pending_since_ = at_;
  }
  if ((data_ & VDD) == 0) return;
  if (programming_) {
    check_contention();
  } else if ((data_ & DRIVE) != 0 && !told_drive_unpowered_) {
    told_drive_unpowered_ = true;
    violation("data line driven with the device supply on but the programming voltage off");
  }
}

void programmer_model::write_control(uint8_t value) {
  uint8_t before = control_;
  control_ = value & 0x3F;
  // Of the control lines the clock alone reaches the device; a write that leaves it as it was ends
  // here.
  if (settings_.absent || ((before ^ control_) & CLOCK) == 0) return;
  if ((data_ & VDD) == 0) return;  // an unpowered device ignores its lines
  if (!programming_) {
    if (!told_clock_unpowered_) {
      told_clock_unpowered_ = true;
      violation("clock pulsed with the device supply on but the programming voltage off");
    }
    return;
  }
  bool rising = (control_ & CLOCK) != 0;
  bool line_was = settings_.strict && line_level();
  // Must come before the protocol sees the edge: the edge may decode a command and open a new
  // wait, which would otherwise be closed at once with length 0.
  if (settings_.strict) clock_edge_checks(rising);
  if (rising) protocol_.rising_edge(line_level());
  else protocol_.falling_edge();
  // An edge can change the line without a data write, when the device puts out its next answer bit
  // or releases the line.
  if (settings_.strict && line_level() != line_was) line_changed_at_ = at_;
  check_contention();
}

void programmer_model::clock_edge_checks(bool rising) {
  if (!first_edge_seen_) {
    first_edge_seen_ = true;
    check_wait(wait_kind::vpp_to_first_edge, programming_at_);
  }
  // The first edge of either direction closes the open wait. Words and commands complete on a
  // rising edge, so this is normally the fall that follows.
  if (pending_) {
    pending_ = false;
    check_wait(pending_kind_, pending_since_);
  }
  if (rising) {
    if (fall_seen_) check_wait(wait_kind::clock_low, fall_at_);
    // The line has to be settled at a rise when the device takes a bit from it; during an answer
    // the device does not sample it.
    if (protocol_.listening()) check_wait(wait_kind::line_before_rise, line_changed_at_);
    rise_seen_ = true;
    rise_at_ = at_;
  } else {
    if (rise_seen_) check_wait(wait_kind::clock_high, rise_at_);
    fall_seen_ = true;
    fall_at_ = at_;
  }
  activity_at_ = at_;
}

// Both lines may change in one write; the device supply is taken to switch first on the way
// up and last on the way down.
void programmer_model::supply_changed(uint8_t before) {
  bool vdd_was = (before & VDD) != 0, vpp_was = (before & VPP) != 0;
  bool vdd = (data_ & VDD) != 0, vpp = (data_ & VPP) != 0;
  // Handled before the programming voltage, so a write from 0x00 to 0x09 enters programming mode,
  // with a measured supply wait of 0 ns.
  if (vdd && !vdd_was) {
    supply_on_at_ = at_;
    vpp_went_off_ = false;
    told_clock_unpowered_ = told_drive_unpowered_ = false;
  }
  if (vpp && !vpp_was) {
    if (vdd) enter_programming();
    else violation("programming voltage on while the device supply is off");
  }
  if (!vpp && vpp_was && programming_) {
    if (settings_.strict) {
      // Measured before leave_programming, while activity_at_ still belongs to the stretch that is
      // ending.
      check_wait(wait_kind::lines_to_vpp_off, activity_at_);
      vpp_off_at_ = at_;
      vpp_went_off_ = true;
    }
    leave_programming();
  }
  if (!vdd && vdd_was) {
    if (vpp) violation("device supply off while the programming voltage is on");
    else if (settings_.strict && vpp_went_off_) check_wait(wait_kind::vpp_off_to_supply_off, vpp_off_at_);
    // Still in programming mode here means the supply fell first, with the programming voltage
    // left on; the protocol then drops any running pulse.
    if (programming_) leave_programming();
    // Told last, when the protocol has already left programming mode.
    events_.supply_went_off();
  }
}

void programmer_model::enter_programming() {
  programming_ = true;
  contending_ = false;
  protocol_.enter();
  if (!settings_.strict) return;
  // Every wait of the new stretch starts from this moment, and the cleared flags keep edges of an
  // earlier stretch from being measured against it.
  programming_at_ = line_changed_at_ = activity_at_ = at_;
  first_edge_seen_ = fall_seen_ = rise_seen_ = pending_ = false;
  check_wait(wait_kind::supply_to_vpp, supply_on_at_);
}

void programmer_model::leave_programming() {
  programming_ = false;
  contending_ = false;
  protocol_.leave();
  // -1 stands for no command and no word; the running number is kept.
  decoded_.code = decoded_.word = -1;
  if (attempt_open_) attempt_abandoned();
  // A fault that waited for a transfer that never began is used up with the mode.
  const auto &fails = settings_.fail_transfers;
  // With 4 transfers counted and the next fault at 5, the fault is skipped here, so the first
  // transfer of the next stretch is not hit by it.
  if (next_fail_ < fails.size() && fails[next_fail_] == tally_.transfers + 1) next_fail_++;
  told_clock_unpowered_ = told_drive_unpowered_ = false;
}

// Nobody driving: the pull-up makes it 1. PC and device at once: a 0 wins.
bool programmer_model::line_level() const {
  bool pc = (data_ & DRIVE) != 0;
  bool device = programming_ && protocol_.driving();
  bool pc_level = (data_ & OUT) != 0;
  if (pc && device) return pc_level && protocol_.drive_level();
  if (pc) return pc_level;
  if (device) return protocol_.drive_level();
  return true;
}

// Asking does not use the fault up; transfer_started does that when the count reaches it. Just the
// entry at next_fail_ is compared, so the list has to be in ascending order.
bool programmer_model::echo_inverted() const {
  const auto &fails = settings_.fail_transfers;
  return programming_ && next_fail_ < fails.size() && fails[next_fail_] == tally_.transfers + 1 &&
         protocol_.waiting_for_first_bit();
}

// Driving at the same time counts even when both levels agree. contending_ holds the last result,
// so one overlap is reported once, however many accesses it lasts.
void programmer_model::check_contention() {
  bool both = (data_ & DRIVE) != 0 && protocol_.driving();
  if (both && !contending_) violation("bus contention: PC and device drive the data line at once");
  contending_ = both;
}

// The access being handled is already in the count, as reads and writes are tallied before they
// act.
void programmer_model::violation(const std::string &what) { log_.report(what, access_number()); }

bool programmer_model::check_wait(wait_kind kind, long long since, uint16_t address) {
  // Both stamps are whole nanoseconds of the same clock.
  long long length = at_ - since;
  if (waits_.check(kind, length)) return true;
  if (waits_.short_ones(kind) > LISTED_PER_KIND) {
    log_.count_unlisted();
    return false;
  }
  std::string text = microseconds(length);
  // Points into text, which has to stay alive until the message is formatted.
  const char *us = text.c_str();
  // The limits in these messages are plain text, so a change to a minimum has to be made here as
  // well. The address is used by the pulse message alone.
  switch (kind) {
    case wait_kind::supply_to_vpp:
      violation(formatted("programming voltage on %s us after the device supply, less than 3 us", us));
      break;
    case wait_kind::vpp_to_first_edge:
      violation(formatted("first clock edge %s us after the programming voltage came on, less than 100 us", us));
      break;
    case wait_kind::clock_low:
      violation(formatted("clock low for %s us, less than 1 us", us));
      break;
    case wait_kind::clock_high:
      violation(formatted("clock high for %s us, less than 1 us", us));
      break;
    case wait_kind::line_before_read:
      violation(formatted("data line read %s us after it changed, less than 1 us", us));
      break;
    case wait_kind::line_before_rise:
      violation(formatted("clock rose %s us after the data line changed, less than 1 us", us));
      break;
    case wait_kind::command_to_word:
      violation(formatted("data word began %s us after its command, less than 40 us", us));
      break;
    case wait_kind::word_to_next:
      violation(formatted("clock edge %s us after a data word, less than 40 us", us));
      break;
    case wait_kind::address_to_next:
      violation(formatted("clock edge %s us after an address command, less than 40 us", us));
      break;
    case wait_kind::read_turnaround:
      violation(formatted("answer began %s us after the read command, less than 60 us", us));
      break;
    case wait_kind::programming_pulse:
      violation(
          formatted("programming pulse of %s us at 0x%4.4x, less than 100 us: not programmed", us, address));
      break;
    case wait_kind::lines_to_vpp_off:
      violation(formatted("programming voltage off %s us after the last line change, less than 5 us", us));
      break;
    case wait_kind::vpp_off_to_supply_off:
      violation(formatted("device supply off %s us after the programming voltage, less than 5 us", us));
      break;
  }
  return false;
}

// Counts a transfer whose echo was read but whose first bit never came, and so uses up a fault
// aimed at it.
void programmer_model::attempt_abandoned() {
  attempt_open_ = false;
  transfer_started();
}

// Reached at the first bit of each command or incoming word, and for abandoned attempts. An echo
// followed by its clock edge counts once, because the flag is cleared here. Faults at or below the
// new count are passed over, duplicates too: with 3, 3, 5 and a count of 3 the next is 5.
void programmer_model::transfer_started() {
  attempt_open_ = false;
  tally_.transfers++;
  const auto &fails = settings_.fail_transfers;
  while (next_fail_ < fails.size() && fails[next_fail_] <= tally_.transfers) next_fail_++;
}

void programmer_model::increment_decoded() {
  // The protocol has already counted this increment, so the value is at least 1 and a
  // kill_increment of 0 never matches.
  unsigned long increments = tally_.commands[index_of(device_command::increment_address)];
  // A run ended as a power cut or kill -9 would end it, or signalled as another process
  // would, at a point a test can name.
  if (increments == settings_.kill_increment) kill(getpid(), settings_.kill_signal);
  const auto &keys = settings_.key_increments;
  // Compared for equality, one entry per increment. An entry that is passed without a match would
  // hold up all after it, so the list must be strictly ascending.
  if (next_key_ < keys.size() && keys[next_key_] == tally_.commands[index_of(device_command::increment_address)]) {
    next_key_++;
    events_.key_pressed('k');
  }
}

void programmer_model::unknown_command(unsigned code) {
  violation(formatted("unknown command code 0x%2.2x", code));
}

void programmer_model::command_decoded(unsigned code) {
  decoded_.code = static_cast<int>(code);
  // No word yet; word_completed fills it in for commands that carry one.
  decoded_.word = -1;
  decoded_.number++;
  if (!settings_.strict) return;
  switch (static_cast<device_command>(code)) {
    case device_command::reset_address:
    case device_command::increment_address:
      pending_kind_ = wait_kind::address_to_next;
      break;
    case device_command::load_data:
    case device_command::load_address:
      pending_kind_ = wait_kind::command_to_word;
      break;
    case device_command::read_data:
    case device_command::read_address:
      pending_kind_ = wait_kind::read_turnaround;
      break;
    // Starting or ending a pulse opens no wait here; the length of a pulse is checked when it
    // ends.
    default:
      return;
  }
  pending_ = true;
  // The time of the command's eighth rising edge. For a read command write_data moves it later if
  // the PC releases the line afterwards.
  pending_since_ = at_;
}

void programmer_model::word_completed(uint16_t word) {
  decoded_.word = word;
  if (!settings_.strict) return;
  // Applies to words in both directions, so the edge after an answer is held to the same wait as
  // the edge after a loaded word.
  pending_ = true;
  pending_kind_ = wait_kind::word_to_next;
  pending_since_ = at_;
}

void programmer_model::pulse_started() { pulse_at_ = at_; }

// The protocol asks at the first rising edge of the next command, so at_ is the end of the pulse.
// Returning false keeps the word from being stored; without strict a pulse of any length programs.
bool programmer_model::pulse_long_enough(uint16_t address) {
  if (!settings_.strict) return true;
  return check_wait(wait_kind::programming_pulse, pulse_at_, address);
}

}  // namespace vp
