#include "sim/virtual_programmer.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/stderr_note.h"
#include "platform/reserved_files.h"
#include "sim/chip_file.h"
#include "sim/chip_journal.h"
#include "sim/chip_lock.h"
#include "sim/device_memory.h"
#include "sim/file_paths.h"
#include "sim/programmer_model.h"
#include "sim/settings.h"
#include "sim/violation_log.h"
#include "sim/waveform.h"

namespace vp {

namespace {

void (*key_sink)(int) = nullptr;

struct instance : programmer_events {
  sim_settings settings;
  // The chip file as found (links followed only where the kernel would follow them): what is
  // locked, loaded and saved, and what it holds. The log and vcd files likewise.
  walked_path chip_file, log_file, vcd_file;
  chip_file_state chip_state;
  device_memory memory;
  violation_log log;
  chip_lock lock;
  chip_journal journal;
  std::unique_ptr<programmer_model> model;
  waveform wave;
  int line_read = -1;  // as the last status read returned it
  // log= and vcd= are opened once the chip is ours: a run refused the chip leaves another
  // run's dump and log alone.
  bool side_files_opened = false;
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
    std::string error = load_chip_file(in.chip_file, *s.type, s.rev, in.memory, in.chip_state);
    if (!error.empty()) return "chip file " + s.chip_path + ": " + error;
    // Only the run that holds the lock may take over what a killed run left.
    if (in.lock.held()) {
      error = in.journal.take_over(in.chip_file, s.chip_path, in.chip_state, in.memory);
      if (!error.empty()) return error;
    }
  }
  for (const hard_word &h : s.hard_words) in.memory.set_pulses_needed(h.address, h.pulses);
  for (uint16_t w : s.weak_words) in.memory.set_weak(w);
  return "";
}

// Only a changed device is written: a run that only reads leaves the file alone. No signal
// handler runs in the middle, so a signal ends the run before or after a save, never with
// the temporary file left behind.
void save_device(instance &in) {
  if (in.settings.chip_path.empty() || in.detached || !in.memory.changed()) return;
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  std::string error = save_chip_file(in.chip_file, in.memory, in.chip_state);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (error.empty()) {
    in.memory.mark_saved();
    in.journal.empty(in.chip_state);
    return;
  }
  // Each later save is tried again, but one report is enough.
  if (!in.save_failed) fprintf(stderr, "PIC17SIM: cannot write chip file %s\n", error.c_str());
  in.save_failed = true;
}

// What went wrong with the side files, said once and only while the supply is off or the
// run ends: standard error may be a stopped terminal.
void say_side_file_trouble(instance &in) {
  // A journal that cannot be written beside the chip file is the chip file's own trouble
  // when that could not be saved either: said once, by the chip file.
  std::string journal = in.journal.take_message();
  if (in.save_failed) journal.clear();
  for (const std::string &message : {in.journal.take_note(), in.log.take_message(), in.wave.take_message(), journal})
    if (!message.empty()) fprintf(stderr, "%s\n", message.c_str());
}

// The chip file follows each power-down, so a run killed afterwards keeps what it stored.
void instance::supply_went_off() {
  save_device(*this);
  say_side_file_trouble(*this);
}

void instance::key_pressed(int key) {
  if (key_sink != nullptr) key_sink(key);
}

// Every entry point that can come first configures explicitly (sim_port.cpp from
// PIC17SIM, tests through configure), so reaching here without one is a bug in the caller.
instance &live() {
  if (!current) {
    note_on_stderr("PIC17SIM: virtual programmer used before it was configured\n");
    abort();
  }
  return *current;
}

// A save removes FILE.tmp first: one it may not remove refuses the device before any register
// is touched rather than at the first save.
std::string temporary_file_refusal(const instance &in) {
  std::string why = removal_refusal_beside(in.chip_file, ".tmp");
  if (why.empty()) return "";
  return "chip file " + in.settings.chip_path + ": " + in.chip_file.path + ".tmp: " + why;
}

std::string open_side_files(instance &in) {
  in.side_files_opened = true;
  const sim_settings &s = in.settings;
  if (!s.log_path.empty()) {
    std::string error = in.log.open(in.log_file, s.log_path);
    if (!error.empty()) return error;
  }
  if (!s.vcd_path.empty()) {
    std::string error = in.wave.open(in.vcd_file, s.vcd_path, static_cast<unsigned long long>(s.vcd_max_mb) << 20);
    if (!error.empty()) return error;
  }
  return "";
}

// A tool reaches the registers only through acquire, which opens the side files; a test may
// drive a configured programmer directly, and its side files open at the first access.
void open_side_files_at_first_access(instance &in) {
  if (in.side_files_opened) return;
  std::string error = open_side_files(in);
  if (!error.empty()) fprintf(stderr, "PIC17SIM: %s\n", error.c_str());
}

const struct {
  const char *suffix, *what;
} files_beside_chip[] = {{".lock", "lock file"}, {".tmp", "temporary file"}, {".journal", "journal"}};

// Whether `file` is the one the chip file keeps with `suffix` beside it, by any name.
bool is_beside_chip(const walked_path &file, const walked_path &chip, const char *suffix) {
  walked_path kept;
  return walk_path((chip.path + suffix).c_str(), kept) == 0 && same_file(file, kept);
}

// Each of chip=, log= and vcd= has a file of its own, and neither side file is one the chip
// file keeps beside it: the dump would otherwise overwrite the device it records.
std::string check_side_files(const instance &in) {
  const sim_settings &s = in.settings;
  struct named {
    const char *role;
    const std::string &path;
    const walked_path &resolved;
  } files[] = {{"chip", s.chip_path, in.chip_file}, {"log", s.log_path, in.log_file}, {"vcd", s.vcd_path, in.vcd_file}};
  for (int i = 1; i < 3; i++) {
    if (files[i].path.empty()) continue;
    for (int j = 0; j < i; j++)
      if (!files[j].path.empty() && same_file(files[i].resolved, files[j].resolved))
        return std::string(files[i].role) + " file " + files[i].path + " is the same file as " + files[j].role +
               " file " + files[j].path;
    if (s.chip_path.empty()) continue;
    for (const auto &b : files_beside_chip)
      if (is_beside_chip(files[i].resolved, in.chip_file, b.suffix))
        return std::string(files[i].role) + " file " + files[i].path + " is the " + b.what + " of chip file " +
               s.chip_path;
  }
  return "";
}

// Tells the text files of the tool that these are the virtual programmer's, so that siphor's
// file is never one of them.
void reserve_side_files(const instance &in) {
  const sim_settings &s = in.settings;
  if (!s.chip_path.empty()) {
    reserve_file("PIC17SIM", in.chip_file.path, "the chip file");
    for (const auto &b : files_beside_chip)
      reserve_file("PIC17SIM", in.chip_file.path + b.suffix,
                   std::string("the ") + b.what + " of chip file " + s.chip_path);
  }
  if (!s.log_path.empty()) reserve_file("PIC17SIM", in.log_file.path, "the log file");
  if (!s.vcd_path.empty()) reserve_file("PIC17SIM", in.vcd_file.path, "the vcd file");
}

// One waveform sample after each register access.
void record(instance &in) {
  if (in.wave.is_open()) in.wave.sample(model_time_us(), in.model->lines(), {in.line_read, in.model->decoded()});
}

}  // namespace

std::string configure(const std::string &settings) {
  current.reset();  // lets go of the chip file and the log of the one before
  release_reserved_files("PIC17SIM");
  auto fresh = std::make_unique<instance>();
  std::string error = parse_settings(settings, fresh->settings);
  if (!error.empty()) return error;
  if (!fresh->settings.chip_path.empty()) {
    error = resolve_chip_path(fresh->settings.chip_path, fresh->chip_file);
    if (!error.empty()) return error;
  }
  if (!fresh->settings.log_path.empty()) {
    error = resolve_side_path("log", fresh->settings.log_path, fresh->log_file);
    if (!error.empty()) return error;
  }
  if (!fresh->settings.vcd_path.empty()) {
    error = resolve_side_path("vcd", fresh->settings.vcd_path, fresh->vcd_file);
    if (!error.empty()) return error;
  }
  error = check_side_files(*fresh);
  if (!error.empty()) return error;
  error = load_device(*fresh);
  if (!error.empty()) return error;
  reserve_side_files(*fresh);
  fresh->model = std::make_unique<programmer_model>(fresh->settings, fresh->memory, fresh->log, *fresh);
  current = std::move(fresh);
  return "";
}

bool is_configured() { return current != nullptr; }

bool chip_save_failed() { return current && current->save_failed; }
bool log_write_failed() { return current && current->log.write_failed(); }

uint8_t read_register(unsigned reg) {
  instance &in = live();
  open_side_files_at_first_access(in);
  uint8_t value = in.model->read(reg);
  if (reg == 1) in.line_read = programmer_model::line_in_status(value) ? 1 : 0;
  record(in);
  return value;
}

void write_register(unsigned reg, uint8_t value) {
  instance &in = live();
  open_side_files_at_first_access(in);
  in.model->write(reg, value);
  record(in);
}

bool timing_checked() { return live().settings.strict; }

void port_table(uint16_t ports[3]) {
  for (int i = 0; i < 3; i++) ports[i] = live().settings.ports[i];
}

std::string acquire() {
  instance &in = live();
  std::string reason;
  if (!in.settings.chip_path.empty() && !in.lock.held()) {
    reason = in.lock.take(in.chip_file, in.settings.chip_path);
    if (reason.empty()) reason = temporary_file_refusal(in);
    if (reason.empty()) reason = load_device(in);
    if (reason.empty()) in.memory.set_observer(&in.journal);
  }
  if (reason.empty() && !in.side_files_opened) reason = open_side_files(in);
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
  in.memory.set_observer(nullptr);
  in.journal.close();
  const counts &c = in.model->tally();
  if (in.settings.strict)
    for (const std::string &line : in.model->waits().summary()) in.log.note("PIC17SIM timing: " + line);
  in.log.summary(in.model->supply_off(), c.reads, c.writes);
  in.wave.close(model_time_us());
  say_side_file_trouble(in);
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
