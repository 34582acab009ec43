/*
 * Turns a comma-separated settings text into a sim_settings, or into a sentence saying why it is
 * refused. parse_settings cuts the text at commas, looks each name up in one constant table,
 * applies that entry's rules on values and repeats, and passes the value to the entry's reader,
 * which checks it and stores it. combine_settings works on text alone: it uses the same table to
 * regroup values that contain commas, then puts one text's settings in place of another's. Nothing
 * is kept between calls, and an empty string means success throughout.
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
  // Needs at least one character after the prefix: a bare "0x" stays decimal and is refused at its
  // 'x'.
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
    // Tests before multiplying, so value can neither pass max nor wrap. With max 31, "32" arrives
    // here with value 3 and digit 2: (31 - 2) / 10 is 2, and 3 > 2 refuses it; for "31", (31 - 1)
    // / 10 is 3 and passes. max must be at least 15, or max - digit could wrap.
    if (value > (max - digit) / base) return false;
    value = value * base + digit;
  }
  // Written only on success, so a caller's default survives a refused text.
  out = value;
  return true;
}

// Keeps empty items: "a,,b" gives three and "" gives one. Callers skip the empty ones themselves,
// while read_ports counts them.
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

// Keeps the list ascending and without repeats whatever the order given: 3, 1, 3 ends as {1, 3}.
void add_sorted(std::vector<unsigned long> &list, unsigned long n) {
  if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
  std::sort(list.begin(), list.end());
}

// Each setting's own reading of its value; "" or why the value is refused.
using read_setting = std::string (*)(const std::string &item, const std::string &value, sim_settings &out);

// Takes the text as it stands. The split at commas comes first, so a path cannot contain one; an
// '=' may appear, since only the first one ends the name.
std::string read_chip(const std::string &, const std::string &value, sim_settings &out) {
  out.chip_path = value;
  return "";
}

std::string read_log(const std::string &, const std::string &value, sim_settings &out) {
  out.log_path = value;
  return "";
}

std::string read_vcd(const std::string &, const std::string &value, sim_settings &out) {
  out.vcd_path = value;
  return "";
}

// A flag's reader ignores its value; parse_settings has already refused a flag written with '='.
std::string read_absent(const std::string &, const std::string &, sim_settings &out) {
  out.absent = true;
  return "";
}

std::string read_strict(const std::string &, const std::string &, sim_settings &out) {
  out.strict = true;
  return "";
}

std::string read_type(const std::string &item, const std::string &value, sim_settings &out) {
  out.type = device_type_named(value);
  return out.type == nullptr ? bad_value(item, "expected " + device_type_names()) : "";
}

std::string read_rev(const std::string &item, const std::string &value, sim_settings &out) {
  unsigned long n = 0;
  if (!parse_number(value, 31, n)) return bad_value(item, "expected a number from 0 to 31");
  out.rev = static_cast<unsigned>(n);
  return "";
}

std::string read_access(const std::string &item, const std::string &value, sim_settings &out) {
  // Parses straight into the field, which parse_number leaves alone when it refuses.
  if (!parse_number(value, MAX_ACCESS_NS, out.access_ns))
    return bad_value(item, "expected nanoseconds from 0 to " + std::to_string(MAX_ACCESS_NS));
  return "";
}

std::string read_vcdmax(const std::string &item, const std::string &value, sim_settings &out) {
  unsigned long n = 0;
  if (!parse_number(value, MAX_VCD_MB, n) || n == 0)
    return bad_value(item, "expected megabytes from 1 to " + std::to_string(MAX_VCD_MB));
  out.vcd_max_mb = n;
  return "";
}

std::string read_ports(const std::string &item, const std::string &value, sim_settings &out) {
  std::vector<std::string> each = split_at_commas(value);
  // Too few items reach this check only at the end of the text. In "ports=1,rev=3,data=2" the next
  // two items are taken as addresses, and "rev=3" is then refused as a number.
  if (each.size() != 3) return bad_value(item, "expected ports=A,B,C");
  for (int p = 0; p < 3; p++) {
    unsigned long n = 0;
    if (!parse_number(each[p], 0xFFFF, n)) return bad_value(item, "expected three addresses from 0 to 0xffff");
    out.ports[p] = static_cast<uint16_t>(n);
  }
  return "";
}

std::string read_data(const std::string &item, const std::string &value, sim_settings &out) {
  unsigned long n = 0;
  if (!parse_number(value, 0xFF, n)) return bad_value(item, "expected a number from 0 to 0xff");
  out.data = static_cast<uint8_t>(n);
  return "";
}

std::string add_count(const std::string &item, const std::string &value, std::vector<unsigned long> &list) {
  unsigned long n = 0;
  if (!parse_number(value, 0xFFFFFFFFul, n) || n == 0) return bad_value(item, "expected a number from 1 up");
  add_sorted(list, n);
  return "";
}

std::string read_fail(const std::string &item, const std::string &value, sim_settings &out) {
  return add_count(item, value, out.fail_transfers);
}

std::string read_key(const std::string &item, const std::string &value, sim_settings &out) {
  return add_count(item, value, out.key_increments);
}

std::string read_kill(const std::string &item, const std::string &value, sim_settings &out) {
  size_t colon = value.find(':');
  // Starts from the default signal, so kill=5 without a colon keeps it, while kill=5:15 replaces
  // it with 15.
  unsigned long n = 0, sig = static_cast<unsigned long>(out.kill_signal);
  if (colon != std::string::npos && (!parse_number(value.substr(colon + 1), SIGRTMAX, sig) || sig == 0))
    return bad_value(item, "expected kill=N:SIG, SIG a signal number from 1 to " + std::to_string(SIGRTMAX));
  // Without a colon, substr(0, npos) is the whole value.
  if (!parse_number(value.substr(0, colon), 0xFFFFFFFFul, n) || n == 0)
    return bad_value(item, "expected a number from 1 up");
  // Stored only once both parts have passed.
  out.kill_increment = n;
  out.kill_signal = static_cast<int>(sig);
  return "";
}

std::string read_hard(const std::string &item, const std::string &value, sim_settings &out) {
  size_t colon = value.find(':');
  unsigned long address = 0, n = 0;
  if (colon == std::string::npos || !parse_number(value.substr(0, colon), 0x3FFF, address) ||
      !parse_number(value.substr(colon + 1), 0xFFFFFFFFul, n) || n == 0)
    return bad_value(item, "expected hard=ADDR:N, a user word address up to 0x3fff and N from 1 up");
  // Appended without a check for repeats; load_device applies the entries in this order.
  out.hard_words.push_back({static_cast<uint16_t>(address), n});
  return "";
}

std::string read_weak(const std::string &item, const std::string &value, sim_settings &out) {
  unsigned long n = 0;
  if (!parse_number(value, 0x3FFF, n)) return bad_value(item, "expected weak=ADDR, a user word address up to 0x3fff");
  out.weak_words.push_back(static_cast<uint16_t>(n));
  return "";
}

// One row of the table that drives both parsing and combining; a new setting needs a reader and a
// row.
struct setting {
  const char *name;
  bool takes_value;  // name=VALUE; else a flag, the name alone
  bool repeatable;   // each one adds to what the others gave
  size_t items;      // comma-separated items its value spans: ports=A,B,C is three
  read_setting read;
};

const setting settings[] = {
    {.name = "chip", .takes_value = true, .repeatable = false, .items = 1, .read = read_chip},
    {.name = "type", .takes_value = true, .repeatable = false, .items = 1, .read = read_type},
    {.name = "rev", .takes_value = true, .repeatable = false, .items = 1, .read = read_rev},
    {.name = "ports", .takes_value = true, .repeatable = false, .items = 3, .read = read_ports},
    {.name = "data", .takes_value = true, .repeatable = false, .items = 1, .read = read_data},
    {.name = "absent", .takes_value = false, .repeatable = false, .items = 1, .read = read_absent},
    {.name = "fail", .takes_value = true, .repeatable = true, .items = 1, .read = read_fail},
    {.name = "hard", .takes_value = true, .repeatable = true, .items = 1, .read = read_hard},
    {.name = "weak", .takes_value = true, .repeatable = true, .items = 1, .read = read_weak},
    {.name = "key", .takes_value = true, .repeatable = true, .items = 1, .read = read_key},
    {.name = "kill", .takes_value = true, .repeatable = false, .items = 1, .read = read_kill},
    {.name = "strict", .takes_value = false, .repeatable = false, .items = 1, .read = read_strict},
    {.name = "access", .takes_value = true, .repeatable = false, .items = 1, .read = read_access},
    {.name = "log", .takes_value = true, .repeatable = false, .items = 1, .read = read_log},
    {.name = "vcd", .takes_value = true, .repeatable = false, .items = 1, .read = read_vcd},
    {.name = "vcdmax", .takes_value = true, .repeatable = false, .items = 1, .read = read_vcdmax},
};

// The result points into the constant table, so it stays valid for the whole run; null means an
// unknown name.
const setting *setting_named(const std::string &name) {
  for (const setting &s : settings)
    if (name == s.name) return &s;
  return nullptr;
}

// Without '=', find gives npos and the whole item is the name, as for a flag.
std::string setting_name(const std::string &item) { return item.substr(0, item.find('=')); }

// The items of a settings text, a value that spans several (ports=A,B,C) as one.
std::vector<std::string> setting_items(const std::string &text) {
  std::vector<std::string> items = split_at_commas(text), joined;
  for (size_t i = 0; i < items.size(); i++) {
    std::string item = items[i];
    // An unknown name is passed on unjoined, since refusing it is left to parse_settings.
    const setting *s = item.find('=') == std::string::npos ? nullptr : setting_named(setting_name(item));
    // Advances i past the items it joins, stopping at the end of the text: "ports=1,2,3,rev=4"
    // becomes "ports=1,2,3" and "rev=4".
    for (size_t k = 1; s != nullptr && k < s->items && i + 1 < items.size(); k++) item += "," + items[++i];
    if (!item.empty()) joined.push_back(item);
  }
  return joined;
}

}  // namespace

// With general "fail=1,rev=3,fail=2" and for_port "fail=9" the result is "rev=3,fail=9". Values
// are not checked here, only names compared.
std::string combine_settings(const std::string &general, const std::string &for_port) {
  std::vector<std::string> own = setting_items(for_port);
  std::set<std::string> replaced;
  for (const std::string &item : own) replaced.insert(setting_name(item));
  std::string combined;
  for (const std::string &item : setting_items(general))
    if (replaced.count(setting_name(item)) == 0) combined += (combined.empty() ? "" : ",") + item;
  for (const std::string &item : own) combined += (combined.empty() ? "" : ",") + item;
  return combined;
}

std::string parse_settings(const std::string &text, sim_settings &out) {
  // Starts from the defaults, so nothing of an earlier parse remains. After a refusal, out may
  // hold the settings read before the bad one.
  out = sim_settings{};
  // load_device dereferences type, so it must be set even when the text has no type=.
  out.type = &default_device_type();
  std::set<std::string> seen;

  std::vector<std::string> items = split_at_commas(text);
  for (size_t i = 0; i < items.size(); i++) {
    std::string item = items[i];
    // Skipping empty items makes an empty text valid: it gives the defaults.
    if (item.empty()) continue;
    size_t equals = item.find('=');
    std::string name = item.substr(0, equals);
    bool has_value = equals != std::string::npos;
    std::string value = has_value ? item.substr(equals + 1) : "";

    const setting *s = setting_named(name);
    if (s == nullptr) return "unknown setting '" + item + "'";
    if (!s->takes_value && has_value) return bad_value(item, "takes no value");
    if (s->takes_value && (!has_value || value.empty())) return bad_value(item, "missing value after " + name + "=");
    // insert reports false for a name already seen; repeatable settings never enter the set.
    if (!s->repeatable && !seen.insert(name).second) return "'" + name + "' given more than once";
    // A value that spans several items is read whole only when they are all there; short of
    // them, its own reading says what is missing.
    if (i + s->items <= items.size())
      for (size_t k = 1; k < s->items; k++) {
        // Moves i on, so the outer loop does not read these items again as settings; the next line
        // relies on the new i. item grows too, so that a refusal quotes the whole setting.
        item += "," + items[++i];
        value += "," + items[i];
      }
    std::string refused = s->read(item, value, out);
    if (!refused.empty()) return refused;
  }
  return "";
}

}  // namespace vp
