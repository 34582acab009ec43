/*
 * Turns a comma-separated settings text into a sim_settings, and lays one such text over another.
 * parse_settings goes through the items from left to right, checks each name before its value and
 * returns at the first refusal with the reason. combine_settings works on the text alone and
 * checks no names or values, so its result still has to pass parse_settings. Both start from
 * split_at_commas, which also cuts ports=A,B,C into three: setting_items joins the pieces again,
 * while parse_settings gathers them by index.
 */
#include "sim/settings.h"

#include <csignal>

#include <algorithm>
#include <set>

namespace vp {

namespace {

// Decimal, or hexadecimal after 0x; no sign, nothing after the digits.
bool parse_number(const std::string &text, unsigned long max, unsigned long &out) {
  size_t i = 0;
  unsigned base = 10;
  // A bare "0x" is too short for this test, so it is read as decimal and refused at the x. A
  // leading zero alone does not change the base: "010" is ten.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i >= text.size()) return false;
  unsigned long value = 0;
  for (; i < text.size(); i++) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    // Tests value * base + digit > max without computing it, so nothing overflows. With max 31,
    // "32" arrives here with value 3 and digit 2: (31 - 2) / 10 is 2, and 3 is refused; "31" gives
    // 3 and passes. max must be at least 15, the largest digit, or the subtraction wraps.
    if (value > (max - digit) / base) return false;
    value = value * base + digit;
  }
  // Reached only on success: a refused text leaves the caller's number as it was.
  out = value;
  return true;
}

// Empty pieces are kept: "a,,b" gives three items and "" gives one. The callers decide what an
// empty item means.
std::vector<std::string> split_at_commas(const std::string &text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

std::string bad_value(const std::string &item, const std::string &why) {
  return "bad value in '" + item + "': " + why;
}

void add_sorted(std::vector<unsigned long> &list, unsigned long n) {
  // Keeps the list ascending and without repeats, as the header promises: 5, 2, 5 ends as 2, 5.
  if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
  std::sort(list.begin(), list.end());
}

// The items of a settings text, ports=A,B,C as one.
std::vector<std::string> setting_items(const std::string &text) {
  std::vector<std::string> items = split_at_commas(text), joined;
  for (size_t i = 0; i < items.size(); i++) {
    std::string item = items[i];
    // Without the joining, the second and third address would pass for settings of their own and
    // stay behind when ports= is replaced. A list cut short by the end of the text stays short
    // here.
    if (item.compare(0, 6, "ports=") == 0)
      for (int k = 0; k < 2 && i + 1 < items.size(); k++) item += "," + items[++i];
    if (!item.empty()) joined.push_back(item);
  }
  return joined;
}

// A flag has no '=', so find gives npos and the whole item is the name.
std::string setting_name(const std::string &item) { return item.substr(0, item.find('=')); }

}  // namespace

std::string combine_settings(const std::string &general, const std::string &for_port) {
  std::vector<std::string> own = setting_items(for_port);
  std::set<std::string> replaced;
  // Names are collected before anything is dropped, so one fail= in for_port removes every fail=
  // of general: "fail=3,rev=2,fail=9" under "fail=5" becomes "rev=2,fail=5". A name given twice
  // within for_port stays twice.
  for (const std::string &item : own) replaced.insert(setting_name(item));
  std::string combined;
  for (const std::string &item : setting_items(general))
    if (replaced.count(setting_name(item)) == 0) combined += (combined.empty() ? "" : ",") + item;
  for (const std::string &item : own) combined += (combined.empty() ? "" : ",") + item;
  return combined;
}

std::string parse_settings(const std::string &text, sim_settings &out) {
  // Starting from the defaults drops whatever out held. After a refusal it keeps the items
  // accepted so far, so it is usable only when "" is returned.
  out = sim_settings{};
  out.type = &default_device_type();
  const std::set<std::string> repeatable = {"fail", "hard", "key", "weak"};
  const std::set<std::string> flags = {"absent", "strict"};
  const std::set<std::string> valued = {"chip", "type", "rev", "ports", "data", "fail", "hard",
                                        "key",  "weak", "log", "vcd",   "access", "vcdmax", "kill"};
  std::set<std::string> seen;

  std::vector<std::string> items = split_at_commas(text);
  for (size_t i = 0; i < items.size(); i++) {
    std::string item = items[i];
    // Stray commas are harmless between settings, but not inside ports=, whose addresses are taken
    // by position.
    if (item.empty()) continue;
    size_t equals = item.find('=');
    // Only the first '=' divides, so a path may contain more of them; it cannot contain a comma.
    std::string name = item.substr(0, equals);
    bool has_value = equals != std::string::npos;
    std::string value = has_value ? item.substr(equals + 1) : "";

    if (flags.count(name) == 0 && valued.count(name) == 0) return "unknown setting '" + item + "'";
    if (flags.count(name) != 0 && has_value) return bad_value(item, "takes no value");
    if (valued.count(name) != 0 && (!has_value || value.empty()))
      return bad_value(item, "missing value after " + name + "=");
    // The order matters: a repeatable name never reaches insert, which reports false for a name
    // already seen.
    if (repeatable.count(name) == 0 && !seen.insert(name).second)
      return "'" + name + "' given more than once";

    unsigned long n = 0;
    if (name == "chip") {
      out.chip_path = value;
    } else if (name == "log") {
      out.log_path = value;
    } else if (name == "vcd") {
      out.vcd_path = value;
    } else if (name == "absent") {
      out.absent = true;
    } else if (name == "strict") {
      out.strict = true;
    } else if (name == "type") {
      out.type = device_type_named(value);
      if (out.type == nullptr) return bad_value(item, "expected 752, 756, 756a, 762 or 766");
    } else if (name == "rev") {
      if (!parse_number(value, 31, n)) return bad_value(item, "expected a number from 0 to 31");
      // The limit given to parse_number is what makes this narrowing lossless; the casts below
      // rely on theirs in the same way.
      out.rev = static_cast<unsigned>(n);
    } else if (name == "access") {
      if (!parse_number(value, MAX_ACCESS_NS, n))
        return bad_value(item, "expected nanoseconds from 0 to " + std::to_string(MAX_ACCESS_NS));
      out.access_ns = n;
    } else if (name == "vcdmax") {
      if (!parse_number(value, MAX_VCD_MB, n) || n == 0)
        return bad_value(item, "expected megabytes from 1 to " + std::to_string(MAX_VCD_MB));
      out.vcd_max_mb = n;
    } else if (name == "ports") {
      // The addresses are separated by the same commas as the settings.
      if (i + 2 >= items.size()) return bad_value(item, "expected ports=A,B,C");
      // Extended only so that a refusal quotes the whole list; the numbers come from the separate
      // pieces.
      item += "," + items[i + 1] + "," + items[i + 2];
      std::string each[3] = {value, items[i + 1], items[i + 2]};
      for (int p = 0; p < 3; p++) {
        if (!parse_number(each[p], 0xFFFF, n)) return bad_value(item, "expected three addresses from 0 to 0xffff");
        out.ports[p] = static_cast<uint16_t>(n);
      }
      // Skips the two addresses just used; the loop's own step then moves past the ports= piece.
      i += 2;
    } else if (name == "data") {
      if (!parse_number(value, 0xFF, n)) return bad_value(item, "expected a number from 0 to 0xff");
      out.data = static_cast<uint8_t>(n);
    } else if (name == "fail" || name == "key") {
      if (!parse_number(value, 0xFFFFFFFFul, n) || n == 0)
        return bad_value(item, "expected a number from 1 up");
      add_sorted(name == "fail" ? out.fail_transfers : out.key_increments, n);
    } else if (name == "kill") {
      size_t colon = value.find(':');
      // Begins as the default signal, so kill=5 keeps it, while kill=5:15 sets increment 5 and
      // signal 15.
      unsigned long sig = static_cast<unsigned long>(out.kill_signal);
      if (colon != std::string::npos && (!parse_number(value.substr(colon + 1), SIGRTMAX, sig) || sig == 0))
        return bad_value(item, "expected kill=N:SIG, SIG a signal number from 1 to " + std::to_string(SIGRTMAX));
      // Without a colon the count is the whole value, since substr accepts npos as a length.
      if (!parse_number(value.substr(0, colon), 0xFFFFFFFFul, n) || n == 0)
        return bad_value(item, "expected a number from 1 up");
      out.kill_increment = n;
      out.kill_signal = static_cast<int>(sig);
    } else if (name == "hard") {
      size_t colon = value.find(':');
      unsigned long address = 0;
      if (colon == std::string::npos || !parse_number(value.substr(0, colon), 0x3FFF, address) ||
          !parse_number(value.substr(colon + 1), 0xFFFFFFFFul, n) || n == 0)
        return bad_value(item, "expected hard=ADDR:N, a user word address up to 0x3fff and N from 1 up");
      // Kept in the order given, repeated addresses included: hard=0x10:3 adds address 16 with 3
      // pulses.
      out.hard_words.push_back({static_cast<uint16_t>(address), n});
    } else if (name == "weak") {
      if (!parse_number(value, 0x3FFF, n)) return bad_value(item, "expected weak=ADDR, a user word address up to 0x3fff");
      out.weak_words.push_back(static_cast<uint16_t>(n));
    }
  }
  return "";
}

}  // namespace vp
