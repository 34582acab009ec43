// The programmer between the port and the device: the three registers, the two supply lines,
// the data line and who drives it, fault injection, and the checks that log violations.
#ifndef SIM_PROGRAMMER_MODEL_H
#define SIM_PROGRAMMER_MODEL_H

#include <cstdint>
#include <string>

#include "sim/device_memory.h"
#include "sim/device_protocol.h"
#include "sim/settings.h"
#include "sim/tally.h"
#include "sim/violation_log.h"
#include "sim/wait_minima.h"
#include "sim/waveform.h"

namespace vp {

// The clock behind strict's checks, in microseconds; nullptr is CLOCK_MONOTONIC.
void set_model_time_source(double (*now_us)());
double model_time_us();

// What the model tells the process around it.
class programmer_events {
 public:
  virtual ~programmer_events() = default;
  virtual void supply_went_off() = 0;
  virtual void key_pressed(int key) = 0;  // at each increment named by key=
};

class programmer_model : private device_events {
 public:
  programmer_model(const sim_settings &settings, device_memory &memory, violation_log &log,
                   programmer_events &events)
      : settings_(settings),
        access_ns_(settings.access_ns),
        memory_(memory),
        log_(log),
        events_(events),
        protocol_(memory, *this, tally_) {}

  // Registers by index, as in virtual_programmer.h. Each takes at least access= of real time.
  uint8_t read(unsigned reg);
  void write(unsigned reg, uint8_t value);

  bool supply_off() const { return (data_ & (VDD | VPP)) == 0; }
  bool in_programming_mode() const { return programming_; }
  const counts &tally() const { return tally_; }
  // For the waveform: the lines as driven, the data line in a status value, the last
  // command decoded in this stretch of programming mode.
  line_levels lines() const;
  static bool line_in_status(uint8_t status) { return (status & STATUS_LINE) != 0; }
  const decoded_command &decoded() const { return decoded_; }
  // What strict saw of each kind of wait.
  const wait_checks &waits() const { return waits_; }

 private:
  static constexpr unsigned REG_DATA = 0, REG_STATUS = 1, REG_CONTROL = 2;
  static constexpr uint8_t VPP = 0x01, DRIVE = 0x02, OUT = 0x04, VDD = 0x08;
  static constexpr uint8_t CLOCK = 0x01;
  static constexpr uint8_t STATUS_PATTERN = 0x87, STATUS_LINE = 0x40;

  uint8_t read_now(unsigned reg);
  void write_now(unsigned reg, uint8_t value);
  void write_data(uint8_t value);
  void write_control(uint8_t value);
  void supply_changed(uint8_t before);
  void enter_programming();
  void leave_programming();
  bool line_level() const;
  bool echo_inverted() const;
  void check_contention();
  void violation(const std::string &what);
  // Under strict: the wait of `kind` that began at `since` and ends at this access.
  // False when it was short.
  bool check_wait(wait_kind kind, long long since, uint16_t address = 0);
  void clock_edge_checks(bool rising);
  unsigned long access_number() const { return tally_.reads + tally_.writes; }

  // device_events
  void transfer_started() override;
  void attempt_abandoned();
  void increment_decoded() override;
  void unknown_command(unsigned code) override;
  void command_decoded(unsigned code) override;
  void word_completed(uint16_t word) override;
  void pulse_started() override;
  bool pulse_long_enough(uint16_t address) override;

  const sim_settings &settings_;
  const unsigned long access_ns_;  // read at every access
  device_memory &memory_;
  violation_log &log_;
  programmer_events &events_;
  counts tally_;  // before protocol_, which is built with it
  device_protocol protocol_;

  // What the kernel leaves in a port it has just claimed: the data register as the last user
  // left it, the control register written by the claim.
  uint8_t data_ = settings_.data;
  uint8_t control_ = 0x0C;
  bool programming_ = false;
  bool contending_ = false;
  // The lines are used with the device supply on but outside programming mode: told once
  // per such stretch.
  bool told_clock_unpowered_ = false;
  bool told_drive_unpowered_ = false;
  size_t next_fail_ = 0;  // index into settings_.fail_transfers
  // A transfer's first echo has been read and its first bit not yet clocked in.
  bool attempt_open_ = false;
  size_t next_key_ = 0;   // index into settings_.key_increments
  decoded_command decoded_;

  // Real-time stamps in nanoseconds, taken only under strict. A write takes effect at the
  // end of its access and a read samples at its start, so the waits between them are never
  // taken for longer than they were.
  wait_checks waits_;
  long long at_ = 0;  // the time of the access being modelled
  long long supply_on_at_ = 0;
  long long programming_at_ = 0;
  long long pulse_at_ = 0;
  bool first_edge_seen_ = false;
  long long fall_at_ = 0, rise_at_ = 0;  // clock edges in this stretch of programming mode
  bool fall_seen_ = false, rise_seen_ = false;
  long long line_changed_at_ = 0;  // the level of the data line, whoever drives it
  long long activity_at_ = 0;      // a clock edge or a change of the PC's data lines
  long long vpp_off_at_ = 0;
  bool vpp_went_off_ = false;      // since the device supply came on
  // A wait that the next clock edge ends: after an address command, a data word, a command
  // before its word, a read command before its answer.
  bool pending_ = false;
  wait_kind pending_kind_ = wait_kind::word_to_next;
  long long pending_since_ = 0;
};

}  // namespace vp

#endif
