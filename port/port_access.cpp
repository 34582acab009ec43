// The tools' register access: checks the address, hands the byte to the instance that
// acquired the port and keeps the one fact a shutdown needs, whether the supply may be on.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/privileges.h"
#include "platform/run_guard.h"
#include "port/port_interface.h"
#include "port/port_map.h"
#include "port/port_registers.h"

namespace {

const port_interface *port_in_use = &no_port;
int asked_lpt_number = 0;
struct port_location asked_location {};
struct port_map map {};
const struct port_map_line *asked_line = nullptr;  // the map's line for the port asked
bool map_refused = false;
uint8_t supply_mask = 0;
void (*power_down_sequence)(const struct programmer_link *link) = nullptr;
const struct programmer_link *power_down_link = nullptr;

// The run guard's power-down: the sequence through the link that drives the port.
void power_down_through_link(void) { power_down_sequence(power_down_link); }

// Every way tried leaves its reason, "; " between them.
void add_reason(char *reason, size_t reason_size, const char *why) {
  size_t used = strlen(reason);
  if (used >= reason_size) return;
  snprintf(reason + used, reason_size - used, "%s%s", used == 0 ? "" : "; ", why);
}

// The map this build follows, read whole and checked; false with the reason when refused.
bool read_map(char *reason, size_t reason_size) {
  map = port_map{};
  if (linked_build.port_map == nullptr) return true;
  const char *named = getenv("PIC17_PORTS");
  if (named != nullptr && *named != '\0') {
    // A set-ID tool takes the system's map alone: a map of the caller's could hand it lines
    // the administrator never gave to the programmer.
    if (started_set_id()) {
      snprintf(reason, reason_size, "PIC17_PORTS is not taken by a set-user-ID or set-group-ID tool (the map is %s)",
               linked_build.port_map);
      return false;
    }
    return port_map_read(named, true, linked_ports, &map, reason, reason_size);
  }
  return port_map_read(linked_build.port_map, false, linked_ports, &map, reason, reason_size);
}

// The ways asked for LPTn: the one its map line names, or every one.
bool asked_for(const port_interface *way) { return asked_line == nullptr || strcmp(way->kind, asked_line->kind) == 0; }

}  // namespace

enum port_acquire_result port_acquire(int lpt_number, struct port_location *where, char *reason, size_t reason_size) {
  where->text[0] = '\0';
  asked_lpt_number = lpt_number;
  asked_location = {};
  asked_line = nullptr;
  map_refused = false;
  if (reason_size == 0) return PORT_NOT_TAKEN;
  reason[0] = '\0';
  if (!read_map(reason, reason_size)) {
    map_refused = true;
    return PORT_MAP_REFUSED;
  }
  asked_line = port_map_find(&map, lpt_number);
  bool found = false;
  const port_interface *taken = nullptr;
  for (const port_interface *const *way = linked_ports; *way != nullptr && taken == nullptr; way++) {
    struct port_location here {};
    if (!asked_for(*way) || !(*way)->find(lpt_number, asked_line, &here)) continue;
    if (!found) *where = here;
    found = true;
    asked_location = *where;
    char why[256] = "";
    int outcome = (*way)->acquire(lpt_number, why, sizeof why);
    if (outcome == PORT_ACQUIRED) {
      taken = *way;
      *where = here;
      asked_location = here;
      break;
    }
    add_reason(reason, reason_size, why);
    if (outcome == PORT_REFUSED) return PORT_NOT_TAKEN;
  }
  if (!found) return PORT_NOT_FOUND;
  if (taken == nullptr) return PORT_NOT_TAKEN;
  // From here on the run guard lets the port go on every way out.
  run_guard_note_port(taken->finish, taken->signal_safe);
  // Before the tool opens any file the user named.
  char why[160];
  if (drop_privileges(why, sizeof why) != 0) {
    snprintf(reason, reason_size, "cannot give up root after taking the port: %s", why);
    return PORT_NOT_TAKEN;
  }
  port_in_use = taken;
  if (supply_mask != 0) run_guard_note_supply(true);
  return PORT_TAKEN;
}

bool port_asked(int *lpt_number, struct port_location *where) {
  *lpt_number = asked_lpt_number;
  *where = asked_location;
  return asked_lpt_number != 0;
}

bool port_map_refused(void) { return map_refused; }

const char *port_absent_hint(void) {
  for (const port_interface *const *way = linked_ports; *way != nullptr; way++) {
    if (!asked_for(*way)) continue;
    const char *hint = (*way)->absent_hint(asked_lpt_number, asked_line);
    if (hint != nullptr) return hint;
  }
  return nullptr;
}

const port_interface *port_acquired(void) { return port_in_use; }

enum port_waits port_wait_need(void) { return port_in_use->waits(); }

void port_set_supply(uint8_t supply_lines, void (*power_down)(const struct programmer_link *link),
                     const struct programmer_link *link) {
  supply_mask = supply_lines;
  power_down_sequence = power_down;
  power_down_link = link;
  run_guard_set_power_down(power_down_through_link);
}

uint8_t port_read_byte(enum port_register reg) {
  if (port_in_use == &no_port || reg > PORT_CONTROL) {
    port_access_failed("read outside the acquired port", EINVAL);
    return 0xFF;
  }
  uint8_t value = 0xFF;
  const char *call = "";
  // Whatever reading the instance keeps is then this access's (platform/clock.h).
  forget_access_reading();
  run_guard_inside_access(true);
  int error = port_in_use->read(static_cast<unsigned>(reg), &value, &call);
  run_guard_inside_access(false);
  if (error != 0) {
    port_access_failed(call, error);
    return 0xFF;
  }
  run_guard_checkpoint();
  return value;
}

void port_write_byte(enum port_register reg, uint8_t value) {
  if (port_in_use == &no_port || (reg != PORT_DATA && reg != PORT_CONTROL)) {
    port_access_failed("write outside the data and control registers", EINVAL);
    return;
  }
  // The flag is raised before a supply line goes on and lowered only after all are off.
  bool supply = (value & supply_mask) != 0;
  if (reg == PORT_DATA && supply) run_guard_note_supply(true);
  const char *call = "";
  forget_access_reading();
  run_guard_inside_access(true);
  int error = port_in_use->write(static_cast<unsigned>(reg), value, &call);
  run_guard_inside_access(false);
  if (error != 0) {
    port_access_failed(call, error);
    return;
  }
  if (reg == PORT_DATA && !supply) run_guard_note_supply(false);
  run_guard_checkpoint();
}
