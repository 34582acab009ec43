/*
 * Turns the PIC17GPIO text into a gpio_settings, one comma-separated item at a time.
 * parse_gpio_settings resets the result to its defaults, splits each item at its first equals sign
 * and reads it with signal_named and number. The first item it refuses ends the parse and leaves
 * the result partly filled, so it is usable only when the returned string is empty. Limits that
 * involve two settings are checked after the loop, because items may come in any order.
 */
#include "tests/emulated_gpio/gpio_settings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace emu {

// Indexed by the signal enum, so the order must match it.
const char *const signal_names[SIGNALS] = {"vdd", "vpp", "drive", "data-out", "clock", "data-in"};

namespace {

bool number(const std::string &text, unsigned long &out) {
  // strtoul would accept leading spaces and a sign, and turn "-1" into a huge value; requiring a
  // digit first rules that out.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char *end = nullptr;
  errno = 0;
  out = strtoul(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

int signal_named(const std::string &name) {
  for (int s = 0; s < SIGNALS; s++)
    if (name == signal_names[s]) return s;
  return -1;
}

}  // namespace

std::string parse_gpio_settings(const std::string &text, gpio_settings &out) {
  out = gpio_settings{};
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    size_t equals = item.find('=');
    std::string name = item.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    unsigned long n = 0;
    int s = signal_named(name);
    // Compares the whole item and comes before the missing-value check, as this setting takes no
    // value; "levels=1" ends as an unknown setting.
    if (item == "levels") {
      out.levels = true;
      continue;
    }
    if (equals == std::string::npos) return "missing value in '" + item + "'";
    if (s >= 0 || name == "chips" || name == "lines" || name == "programmer" || name == "eio" || name == "term" ||
        name == "segv") {
      if (!number(value, n)) return "bad number in '" + item + "'";
      if (s >= 0) out.wire[s] = static_cast<unsigned>(n);
      else if (name == "chips") out.chips = static_cast<unsigned>(n);
      else if (name == "lines") out.lines = static_cast<unsigned>(n);
      else if (name == "programmer") out.programmer = static_cast<unsigned>(n);
      else (name == "eio" ? out.eio_at : name == "term" ? out.term_at : out.segv_at) = n;
    } else if (name == "inverted") {
      std::stringstream list(value);
      std::string one;
      while (std::getline(list, one, '+')) {
        int inverted = signal_named(one);
        if (inverted < 0) return "no such signal '" + one + "' in '" + item + "'";
        out.inverted[inverted] = true;
      }
    } else if (name == "busy") {
      size_t colon = value.find(':');
      if (!number(value.substr(0, colon), n)) return "bad line in '" + item + "'";
      out.busy.emplace_back(static_cast<unsigned>(n), colon == std::string::npos ? "" : value.substr(colon + 1));
    } else if (name == "node") {
      if (value == "eacces") out.node_error = EACCES;
      else if (value == "notchip") out.node_error = ENOTTY;
      else return "bad value in '" + item + "': expected eacces or notchip";
    } else if (name == "log" && !value.empty()) {
      out.log_path = value;
    } else {
      return "unknown setting '" + item + "'";
    }
  }
  if (out.programmer >= out.chips) return "programmer= names no chip";
  for (unsigned line : out.wire)
    if (line >= out.lines) return "a signal is wired to a line the chip does not have";
  return "";
}

}  // namespace emu
