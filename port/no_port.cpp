/*
 * A port interface with no hardware behind it: find sees nothing, acquire refuses with a reason,
 * and reads and writes fail with EINVAL.
 */
#include <cerrno>
#include <cstdio>

#include "port/port_interface.h"

namespace {

bool sees_nothing(int, const struct port_map_line *, struct port_location *) { return false; }

int refuse(int, char *reason, size_t reason_size) {
  snprintf(reason, reason_size, "this program reaches no port");
  return PORT_UNAVAILABLE;
}

// Fills in the value although it fails, so a caller's byte is never left unset.
int no_read(unsigned, uint8_t *value, const char **call) {
  *value = 0xFF;
  *call = "no port acquired";
  return EINVAL;
}

int no_write(unsigned, uint8_t, const char **call) {
  *call = "no port acquired";
  return EINVAL;
}

// Acquire never succeeds, so there is nothing to let go.
void nothing_to_finish(bool) {}

}  // namespace

const struct port_interface no_port = {
    .name = "no port",
    .kind = "none",
    .find = sees_nothing,
    .absent_hint = no_absent_hint,
    .check_line = takes_no_settings,
    .acquire = refuse,
    .read = no_read,
    .write = no_write,
    .finish = nothing_to_finish,
    .signal_safe = true,
    .waits = waits_in_real_time,
};
