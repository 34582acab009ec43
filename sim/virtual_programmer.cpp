#include "sim/virtual_programmer.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sim/chip_file.h"
#include "sim/chip_lock.h"
#include "sim/device_memory.h"
#include "sim/programmer_model.h"
#include "sim/settings.h"
#include "sim/violation_log.h"
#include "sim/waveform.h"

namespace vp {

namespace {

void (*key_sink)(int) = nullptr;

struct instance : programmer_events {
  sim_settings settings;
  device_memory memory;
  violation_log log;
  chip_lock lock;
  std::unique_ptr<programmer_model> model;
  waveform wave;
  int line_read = -1;  // as the last status read returned it
  // The chip file with every link followed: what is locked, loaded and saved.
  std::string chip_file;
  // The chip file is not ours to write: the lock was refused, or the run has finished.
  bool detached = false;
  bool finished = false;
  bool save_failed = false;

  void supply_went_off() override;
  void key_pressed(int key) override;
};

std::unique_ptr<instance> current;

std::string load_device(instance &in) {
  const sim_settings &s = in.settings;
  if (s.chip_path.empty()) {
    in.memory.start_blank(*s.type, s.rev);
  } else {
    std::string error = load_chip_file(in.chip_file, *s.type, s.rev, in.memory);
    if (!error.empty()) return "chip file " + s.chip_path + ": " + error;
  }
  for (const hard_word &h : s.hard_words) in.memory.set_pulses_needed(h.address, h.pulses);
  for (uint16_t w : s.weak_words) in.memory.set_weak(w);
  return "";
}

// Only a changed device is written: a run that only reads leaves the file alone. No signal
// handler runs in the middle, so a signal ends the run before or after a save, never with
// the temporary file left behind.
void save_device(instance &in) {
  if (in.chip_file.empty() || in.detached || !in.memory.changed()) return;
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  std::string error = save_chip_file(in.chip_file, in.memory);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (error.empty()) {
    in.memory.mark_saved();
    return;
  }
  // Each later save is tried again, but one report is enough.
  if (!in.save_failed) fprintf(stderr, "PIC17SIM: cannot write chip file %s\n", error.c_str());
  in.save_failed = true;
}

// The chip file follows each power-down, so a run killed afterwards keeps what it stored.
void instance::supply_went_off() { save_device(*this); }

void instance::key_pressed(int key) {
  if (key_sink != nullptr) key_sink(key);
}

// Every entry point that can come first configures explicitly (sim_port.cpp from
// PIC17SIM, tests through configure), so reaching here without one is a bug in the caller.
instance &live() {
  if (!current) {
    fflush(stdout);
    fprintf(stderr, "PIC17SIM: virtual programmer used before it was configured\n");
    abort();
  }
  return *current;
}

// One waveform sample after each register access.
void record(instance &in) {
  if (in.wave.is_open()) in.wave.sample(model_time_us(), in.model->lines(), {in.line_read, in.model->decoded()});
}

}  // namespace

std::string configure(const std::string &settings) {
  current.reset();  // lets go of the chip file and the log of the one before
  auto fresh = std::make_unique<instance>();
  std::string error = parse_settings(settings, fresh->settings);
  if (!error.empty()) return error;
  if (!fresh->settings.chip_path.empty()) {
    error = resolve_chip_path(fresh->settings.chip_path, fresh->chip_file);
    if (!error.empty()) return error;
  }
  error = load_device(*fresh);
  if (!error.empty()) return error;
  if (!fresh->settings.log_path.empty()) {
    error = fresh->log.open(fresh->settings.log_path);
    if (!error.empty()) return "log file " + fresh->settings.log_path + ": " + error;
  }
  if (!fresh->settings.vcd_path.empty()) {
    error = fresh->wave.open(fresh->settings.vcd_path);
    if (!error.empty()) return "vcd file " + fresh->settings.vcd_path + ": " + error;
  }
  fresh->model = std::make_unique<programmer_model>(fresh->settings, fresh->memory, fresh->log, *fresh);
  current = std::move(fresh);
  return "";
}

bool is_configured() { return current != nullptr; }

bool chip_save_failed() { return current && current->save_failed; }

uint8_t read_register(unsigned reg) {
  instance &in = live();
  uint8_t value = in.model->read(reg);
  if (reg == 1) in.line_read = programmer_model::line_in_status(value) ? 1 : 0;
  record(in);
  return value;
}

void write_register(unsigned reg, uint8_t value) {
  instance &in = live();
  in.model->write(reg, value);
  record(in);
}

bool timing_checked() { return live().settings.strict; }

void port_table(uint16_t ports[3]) {
  for (int i = 0; i < 3; i++) ports[i] = live().settings.ports[i];
}

std::string acquire() {
  instance &in = live();
  if (in.settings.chip_path.empty() || in.lock.held()) return "";
  std::string reason = in.lock.take(in.chip_file, in.settings.chip_path);
  if (reason.empty()) reason = load_device(in);
  if (!reason.empty()) {
    in.lock.release();
    in.detached = true;
  }
  return reason;
}

void finish() {
  if (!current || current->finished) return;
  instance &in = *current;
  in.finished = true;
  save_device(in);
  const counts &c = in.model->tally();
  if (in.settings.strict)
    for (const std::string &line : in.model->waits().summary()) in.log.note("PIC17SIM timing: " + line);
  in.log.summary(in.model->supply_off(), c.reads, c.writes);
  std::string unwritten = in.wave.close(model_time_us());
  if (!unwritten.empty())
    fprintf(stderr, "PIC17SIM: cannot write vcd file %s: %s\n", in.settings.vcd_path.c_str(), unwritten.c_str());
  in.detached = true;
  in.lock.release();
}

void set_key_sink(void (*sink)(int key)) { key_sink = sink; }
void set_time_source(double (*now_us)()) { set_model_time_source(now_us); }

uint16_t stored_word(uint16_t word_address) { return live().memory.stored(word_address); }
void set_stored_word(uint16_t word_address, uint16_t value) { live().memory.set_stored(word_address, value); }
uint16_t config_word() { return live().memory.config(); }
void set_config_word(uint16_t value) { live().memory.set_config(value); }
uint16_t id_word() { return live().memory.id(); }
bool supply_off() { return live().model->supply_off(); }
bool in_programming_mode() { return live().model->in_programming_mode(); }
unsigned long pulses_at(uint16_t word_address) { return live().memory.pulses_at(word_address); }
const counts &get_counts() { return live().model->tally(); }
const std::vector<std::string> &violations() { return live().log.entries(); }

}  // namespace vp
