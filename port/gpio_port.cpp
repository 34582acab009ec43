/*
 * Plays a three-register parallel port on GPIO lines: data and control writes become line levels,
 * and a status read comes from the input line. Parsing a map line fills the wiring, which find
 * keeps in the shared state together with the reason a chip's node was not seen. Acquire works
 * from that wiring, so find must have succeeded first. Reads and writes are let through only
 * between a successful acquire and finish.
 */
#include "port/gpio_port.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/gpio_lines.h"
#include "port/port_map.h"

namespace {

// The programmer's lines in the order of the request's outputs, data in last. Each stands in
// for a parallel-port pin and carries its level: data bits drive their pins as they are, and
// the port drives pin 1 low for control bit 0 set.
enum signal { VDD, VPP, DRIVE, DATA_OUT, CLOCK, DATA_IN, SIGNALS };

struct wire {
  const char *name;  // in the map and in messages
  // Level() looks up only data and control, so a status entry is read by gpio_read instead.
  unsigned reg;      // 0 data, 1 status, 2 control
  uint8_t bit;
  // True where a set register bit means a low pin.
  bool inverted_by_port;
};

// Indexed by the signal enum, so both must keep the same order, with the GPIO_OUTPUTS outputs
// first.
const wire wires[SIGNALS] = {
    {.name = "vdd", .reg = 0, .bit = 0x08, .inverted_by_port = false},       // pin 5
    {.name = "vpp", .reg = 0, .bit = 0x01, .inverted_by_port = false},       // pin 2
    {.name = "drive", .reg = 0, .bit = 0x02, .inverted_by_port = false},     // pin 3
    {.name = "data-out", .reg = 0, .bit = 0x04, .inverted_by_port = false},  // pin 4
    {.name = "clock", .reg = 2, .bit = 0x01, .inverted_by_port = true},      // pin 1
    {.name = "data-in", .reg = 1, .bit = 0x40, .inverted_by_port = false},   // pin 10
};

const char *const signal_list = "vdd, vpp, drive, data-out, clock or data-in";

struct wiring {
  // The 16 spare bytes take the longest prefix chip_path adds, the 13 characters of
  // "/dev/gpiochip".
  char path[PORT_MAP_WORD_SIZE + 16];  // the chip's node
  // Points into this struct's own path, so a copied wiring would still refer to the original's
  // buffer.
  const char *shown;                   // the chip as messages name it: "gpiochip0"
  unsigned offset[SIGNALS];
  bool active_low[SIGNALS];
};

struct gpio_state {
  struct wiring wiring;
  // The errno of find's stat, 0 when the node was there; gpio_absent_hint turns it into text.
  int missing = 0;  // why find did not see the chip
  // Volatile because gpio_finish may clear it from a signal handler.
  volatile bool held = false;
  // What the lines were last set to, as register values: reads of data and control answer
  // from here.
  uint8_t data = 0x00;
  uint8_t control = 0x01;  // the clock at rest
};

gpio_state state;

// Takes a length because names in an active-low list end at a comma, not a NUL. Length and
// characters must both match, so "vd" is not taken for "vdd". Gives the signal's index, or -1.
int signal_named(const char *name, size_t length) {
  for (int s = 0; s < SIGNALS; s++)
    if (strlen(wires[s].name) == length && strncmp(wires[s].name, name, length) == 0) return s;
  return -1;
}

// Decimal digits only: empty text, signs and spaces are refused. The limit is tested after each
// digit, so n cannot overflow however long the text is: "65535" passes, "65536" fails on its last
// digit.
bool line_number(const char *text, unsigned *value) {
  if (*text == '\0') return false;
  unsigned long n = 0;
  for (const char *c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(*c - '0');
    if (n > 65535) return false;
  }
  *value = static_cast<unsigned>(n);
  return true;
}

// gpiochip0, 0 and /dev/gpiochip0 are the same chip.
bool chip_path(const char *value, struct wiring *w, char *why, size_t why_size) {
  // Digits are tested before plain names, so "0" becomes /dev/gpiochip0 and not /dev/0. A relative
  // name with a slash in it, "." and ".." are refused.
  bool digits = *value != '\0' && strspn(value, "0123456789") == strlen(value);
  if (value[0] == '/') snprintf(w->path, sizeof w->path, "%s", value);
  else if (digits) snprintf(w->path, sizeof w->path, "/dev/gpiochip%s", value);
  else if (*value != '\0' && strchr(value, '/') == nullptr && strcmp(value, ".") != 0 && strcmp(value, "..") != 0)
    snprintf(w->path, sizeof w->path, "/dev/%s", value);
  else {
    snprintf(why, why_size, "chip '%s' is no name under /dev, number or absolute path", value);
    return false;
  }
  w->shown = strncmp(w->path, "/dev/", 5) == 0 ? w->path + 5 : w->path;
  return true;
}

// Walks the list in place, comma by comma: "vpp,clock" marks those two. An empty item, as in
// "vpp,", has length 0, matches no name and is refused. A repeated name just sets its flag again.
bool active_low_list(const char *list, struct wiring *w, char *why, size_t why_size) {
  for (const char *at = list;;) {
    const char *end = strchr(at, ',');
    size_t length = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
    int s = signal_named(at, length);
    if (s < 0) {
      snprintf(why, why_size, "active-low names '%.*s', which is no line (%s)", static_cast<int>(length), at, signal_list);
      return false;
    }
    w->active_low[s] = true;
    if (end == nullptr) return true;
    at = end + 1;
  }
}

// A map line's settings, every fault refused.
bool read_wiring(const struct port_map_line *line, struct wiring *w, char *why, size_t why_size) {
  *w = wiring{};
  // Kept apart from the offsets because 0 is a valid line number and cannot mark a missing one.
  bool given[SIGNALS] = {};
  bool chip_given = false;
  const char *cursor = line->settings;
  struct port_map_setting setting {};
  for (enum port_map_step step; (step = port_map_next_setting(&cursor, &setting)) != PORT_MAP_END;) {
    if (step == PORT_MAP_TOO_LONG) {
      snprintf(why, why_size, "'%s' is too long", setting.word);
      return false;
    }
    int s = signal_named(setting.name, strlen(setting.name));
    // Signals and chip= may come once only; active-low= is not checked here, so several of them
    // add up.
    bool repeated = s >= 0 ? given[s] : strcmp(setting.name, "chip") == 0 && chip_given;
    if (repeated) {
      snprintf(why, why_size, "%s= is given twice", setting.name);
      return false;
    }
    if (s >= 0) {
      if (!line_number(setting.value, &w->offset[s])) {
        snprintf(why, why_size, "'%s' is no line number", setting.word);
        return false;
      }
      given[s] = true;
    } else if (strcmp(setting.name, "chip") == 0) {
      if (!chip_path(setting.value, w, why, why_size)) return false;
      chip_given = true;
    } else if (strcmp(setting.name, "active-low") == 0) {
      if (!active_low_list(setting.value, w, why, why_size)) return false;
    } else {
      snprintf(why, why_size, "unknown setting '%s' (chip, vdd, vpp, drive, data-out, clock, data-in, active-low)",
               setting.word);
      return false;
    }
  }
  if (!chip_given) {
    snprintf(why, why_size, "no chip= (the GPIO chip: gpiochip0, 0 or /dev/gpiochip0)");
    return false;
  }
  // Runs after the whole line is parsed, since settings may come in any order. Each offset is
  // compared with the earlier ones, so vdd=17 vpp=17 is refused at vpp, naming both.
  for (int s = 0; s < SIGNALS; s++) {
    if (!given[s]) {
      snprintf(why, why_size, "no %s= (each of vdd, vpp, drive, data-out, clock and data-in needs its line)",
               wires[s].name);
      return false;
    }
    for (int other = 0; other < s; other++)
      if (w->offset[other] == w->offset[s]) {
        snprintf(why, why_size, "line %u is given to both %s and %s", w->offset[s], wires[other].name, wires[s].name);
        return false;
      }
  }
  return true;
}

// "gpiochip0: vdd 17, vpp 27 active-low, ..."
void describe(const struct wiring *w, struct port_location *where) {
  // snprintf returns the length it wanted, not what it stored, so used can pass the buffer's size.
  // The loop's condition stops there, before the size left would wrap round.
  size_t used = static_cast<size_t>(snprintf(where->text, sizeof where->text, "%s:", w->shown));
  for (int s = 0; s < SIGNALS && used < sizeof where->text; s++)
    used += static_cast<size_t>(snprintf(where->text + used, sizeof where->text - used, "%s %s %u%s",
                                         s == 0 ? "" : ",", wires[s].name, w->offset[s],
                                         w->active_low[s] ? " active-low" : ""));
}

// Two inversions, each a != on booleans. The clock with control 0x01: set, inverted by the port,
// gives 0; listed as active-low it gives 1. Only for outputs: any register but 0 is looked up in
// control.
int level(int s, uint8_t data, uint8_t control) {
  uint8_t reg = wires[s].reg == 0 ? data : control;
  bool set = (reg & wires[s].bit) != 0;
  return (set != wires[s].inverted_by_port) != state.wiring.active_low[s] ? 1 : 0;
}

void levels_of(uint8_t data, uint8_t control, int levels[GPIO_OUTPUTS]) {
  for (int s = 0; s < GPIO_OUTPUTS; s++) levels[s] = level(s, data, control);
}

// Parses into a local wiring, so checking a map line leaves the state that find filled untouched.
bool gpio_check_line(const struct port_map_line *line, char *why, size_t why_size) {
  struct wiring w;
  return read_wiring(line, &w, why, why_size);
}

// The map placed the port; the chip's node must be there for it to be one.
bool gpio_find(int, const struct port_map_line *line, struct port_location *where) {
  // The reason is thrown away here: a faulty line simply means no port. gpio_check_line is the
  // call that reports it.
  char why[16];
  if (line == nullptr || !read_wiring(line, &state.wiring, why, sizeof why)) return false;
  struct stat st {};
  state.missing = stat(state.wiring.path, &st) == 0 ? 0 : errno;
  if (state.missing != 0) return false;
  describe(&state.wiring, where);
  return true;
}

const char *gpio_absent_hint(int lpt_number, const struct port_map_line *line) {
  if (line == nullptr || state.missing == 0) return nullptr;
  // Static because the caller gets a pointer to it; the next call overwrites the text.
  static char hint[PORT_MAP_NAME_SIZE + 192];
  snprintf(hint, sizeof hint, "No GPIO chip %s (%s), which %s:%u puts LPT%d on: gpiodetect lists the chips there are",
           state.wiring.path, strerror(state.missing), line->file, line->number, lpt_number);
  return hint;
}

const char *open_hint(int error) {
  switch (error) {
    case EACCES:
      return " \u2014 the node's group may use it (ls -l shows which; often gpio)";
    case ENOTTY:
    case ENODEV:
      return " \u2014 not a GPIO chip";
    default:
      return "";
  }
}

// A line someone else holds: the request would be refused, and must not be fought over.
bool refuse_held(char *reason, size_t reason_size) {
  // Stops at the first held line. One that cannot be asked about counts as free here, and the
  // request then decides.
  for (int s = 0; s < SIGNALS; s++) {
    char consumer[64] = "";
    if (!gpio_line_held(state.wiring.offset[s], consumer, sizeof consumer)) continue;
    if (consumer[0] != '\0')
      snprintf(reason, reason_size, "%s line %u (%s) is busy: \"%s\" holds it", state.wiring.shown,
               state.wiring.offset[s], wires[s].name, consumer);
    else
      snprintf(reason, reason_size, "%s line %u (%s) is busy: the kernel or a program that gave no name holds it",
               state.wiring.shown, state.wiring.offset[s], wires[s].name);
    return true;
  }
  return false;
}

// PORT_REFUSED means somebody else holds a line, PORT_UNAVAILABLE that the chip or its lines
// cannot be used. Once the chip is open, every failure releases it before returning.
int gpio_acquire(int, char *reason, size_t reason_size) {
  const struct wiring &w = state.wiring;
  unsigned lines = 0;
  int error = gpio_open_chip(w.path, &lines);
  if (error != 0) {
    snprintf(reason, reason_size, "%s: %s%s", w.path, strerror(error), open_hint(error));
    return PORT_UNAVAILABLE;
  }
  for (int s = 0; s < SIGNALS; s++) {
    if (w.offset[s] < lines) continue;
    snprintf(reason, reason_size, "%s has %u lines (0 to %u): no line %u for %s", w.shown, lines, lines - 1,
             w.offset[s], wires[s].name);
    gpio_release();
    return PORT_UNAVAILABLE;
  }
  if (refuse_held(reason, reason_size)) {
    gpio_release();
    return PORT_REFUSED;
  }
  // Back to rest, whatever an earlier claim left. The levels are worked out before the request, so
  // the lines are driven correctly from the moment they are taken: all low, or high for those
  // listed as active-low.
  state.data = 0x00;
  state.control = 0x01;
  int idle[GPIO_OUTPUTS];
  levels_of(state.data, state.control, idle);
  error = gpio_request(w.offset, idle, w.offset[DATA_IN], program_invocation_short_name);
  if (error != 0) {
    // Taken between the look and the request.
    bool held = error == EBUSY && refuse_held(reason, reason_size);
    // Also reached on EBUSY when the second look finds no holder any more; the result is still
    // PORT_REFUSED.
    if (!held) snprintf(reason, reason_size, "%s: requesting the lines: %s", w.shown, strerror(error));
    gpio_release();
    return error == EBUSY ? PORT_REFUSED : PORT_UNAVAILABLE;
  }
  state.held = true;
  return PORT_ACQUIRED;
}

int let_go(const char **call) {
  *call = "GPIO lines let go";
  return EBADF;
}

int gpio_read(unsigned reg, uint8_t *value, const char **call) {
  if (!state.held) return let_go(call);
  if (reg == 0) *value = state.data;
  else if (reg == 2) *value = state.control;
  else if (reg != 1) {
    *call = "read outside the port";
    return EINVAL;
  } else {
    // Only data-in's bit, 0x40, can be set in a status read; the others read 0. With data-in
    // active-low, a low line gives 0x40.
    int in = 0;
    int error = gpio_get_input(&in);
    if (error != 0) {
      *call = gpio_get_call;
      return error;
    }
    *value = (in != 0) != state.wiring.active_low[DATA_IN] ? wires[DATA_IN].bit : 0x00;
  }
  return 0;
}

int gpio_write(unsigned reg, uint8_t value, const char **call) {
  if (!state.held) return let_go(call);
  if (reg != 0 && reg != 2) {
    *call = "write to the status register";
    return EINVAL;
  }
  // The new register is joined with the copy of the other one, because every output is set in one
  // call. The copies are replaced only after that call succeeds, so a failed write leaves them at
  // the last values set.
  uint8_t data = reg == 0 ? value : state.data;
  uint8_t control = reg == 2 ? value : state.control;
  int levels[GPIO_OUTPUTS];
  levels_of(data, control, levels);
  int error = gpio_set_outputs(levels);
  if (error != 0) {
    *call = gpio_set_call;
    return error;
  }
  state.data = data;
  state.control = control;
  return 0;
}

// Closing frees the library's memory, which a handler must not: the descriptors then go with
// the process, which lets go of the lines as they were last set.
void gpio_finish(bool in_handler) {
  if (!state.held) return;
  // Cleared before the release, so a handler that interrupts it finds nothing held and returns at
  // once. A second finish does nothing for the same reason.
  state.held = false;
  if (!in_handler) gpio_release();
}

}  // namespace

const struct port_interface gpio_port = {
    .name = "GPIO",
    .kind = "gpio",
    .find = gpio_find,
    .absent_hint = gpio_absent_hint,
    .check_line = gpio_check_line,
    .acquire = gpio_acquire,
    .read = gpio_read,
    .write = gpio_write,
    .finish = gpio_finish,
    .signal_safe = true,
    .waits = waits_in_real_time,
};
