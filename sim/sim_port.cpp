// The virtual programmer as the port of build/sim/* and of the in-process sim tests.
#include "sim/sim_port.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/keyboard.h"
#include "console/stderr_note.h"
#include "platform/privileges.h"
#include "platform/run_guard.h"
#include "port/io_base.h"
#include "sim/settings.h"
#include "sim/virtual_programmer.h"

namespace {

void key_to_keyboard(int key) { keyboard_inject(key); }

void refuse_settings(const std::string &variable, const std::string &refused) {
  note_on_stderr("%s: %s\n", variable.c_str(), refused.c_str());
  exit(3);
}

// The settings for LPTn: PIC17SIM, with PIC17SIM_LPTn's over it, so that several tools at
// once, each on its own port, each have a chip (and faults) of their own.
std::string settings_for_port(int lpt_number) {
  const char *general = getenv("PIC17SIM");
  std::string text = general != nullptr ? general : "";
  if (lpt_number < 1 || lpt_number > 3) return text;
  std::string variable = "PIC17SIM_LPT" + std::to_string(lpt_number);
  const char *own = getenv(variable.c_str());
  if (own == nullptr) return text;
  vp::sim_settings checked;
  std::string refused = vp::parse_settings(own, checked);
  if (!refused.empty()) refuse_settings(variable, refused);
  return vp::combine_settings(text, own);
}

// The hardware is set up from PIC17SIM (and the port's own variable) at first use, the
// first port asked for, unless a test has set it up already. Refused settings end the tool
// before any register is touched.
void make_ready(int lpt_number = 0) {
  static bool ready = false;
  if (ready) return;
  ready = true;
  // A set-ID copy would read PIC17SIM and open the files it names with the raised identity,
  // before the tool gives it up; a model of the hardware needs no privilege, so it refuses.
  if (started_set_id()) {
    note_on_stderr("PIC17SIM: the virtual programmer does not run set-user-ID or set-group-ID\n");
    // Nothing is open or touched yet. _exit: a set-ID process cannot run the exit handlers
    // of a sanitizer build, which would change the status.
    _exit(3);
  }
  vp::set_key_sink(key_to_keyboard);
  if (vp::is_configured()) return;
  std::string refused = vp::configure(settings_for_port(lpt_number));
  if (!refused.empty()) refuse_settings("PIC17SIM", refused);
}

// The model plays a PC's ports: LPT1 to LPT3 at the bases its ports= setting gives.
bool sim_find(int lpt_number, const struct port_map_line *, struct port_location *where) {
  make_ready(lpt_number);
  if (lpt_number < 1 || lpt_number > 3) return false;
  uint16_t ports[3];
  vp::port_table(ports);
  return io_base_found(ports[lpt_number - 1], where);
}

int sim_acquire(int, char *reason, size_t reason_size) {
  make_ready();
  std::string refused = vp::acquire();
  if (refused.empty()) return PORT_ACQUIRED;
  snprintf(reason, reason_size, "%s", refused.c_str());
  return PORT_REFUSED;
}

int sim_read(unsigned reg, uint8_t *value, const char **) {
  make_ready();
  *value = vp::read_register(reg);
  return 0;
}

int sim_write(unsigned reg, uint8_t value, const char **) {
  make_ready();
  vp::write_register(reg, value);
  return 0;
}

enum port_waits sim_waits(void) { return vp::timing_checked() ? PORT_WAITS_REAL_TIME : PORT_WAITS_UNTIMED; }

void sim_finish(bool) {
  if (!vp::is_configured()) return;
  vp::finish();
  // Whatever the tool reported, the device it worked on is not in the chip file, or strict's
  // verdict is not in the log.
  if (vp::chip_save_failed() || vp::log_write_failed()) run_guard_end_with_status(3);
}

}  // namespace

const struct port_interface virtual_programmer_port = {
    .name = "virtual programmer",
    .kind = "virtual",
    .find = sim_find,
    .absent_hint = no_absent_hint,
    .check_line = takes_no_settings,
    .acquire = sim_acquire,
    .read = sim_read,
    .write = sim_write,
    .finish = sim_finish,
    .signal_safe = false,
    .waits = sim_waits,
};

const struct port_interface *const linked_ports[] = {&virtual_programmer_port, nullptr};
