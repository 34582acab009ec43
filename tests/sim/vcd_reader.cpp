/*
 * Turns dump text into per-signal lists of changes, then answers questions about them. read_vcd
 * goes through the text token by token, mapping short identifiers to names while in the header and
 * filing each later change under its name with the current time. The queries all go through of()
 * and rely on the increasing times that the reader enforces.
 */
#include "tests/sim/vcd_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The words of a $keyword ... $end section after the keyword.
bool section(std::istringstream &in, std::vector<std::string> &words) {
  words.clear();
  std::string w;
  while (in >> w) {
    if (w == "$end") return true;
    words.push_back(w);
  }
  return false;
}

}  // namespace

const std::vector<vcd_change> &vcd_dump::of(const std::string &name) const {
  // Static, so the reference returned for an unknown signal stays valid after the call; the lookup
  // also adds no entry to the map.
  static const std::vector<vcd_change> none;
  auto it = changes.find(name);
  return it == changes.end() ? none : it->second;
}

std::string vcd_dump::value_at(const std::string &name, long long time) const {
  std::string value;
  for (const vcd_change &c : of(name)) {
    // Stopping early is right only because the list is in time order. A change exactly at the
    // asked time counts.
    if (c.time > time) break;
    value = c.value;
  }
  return value;
}

std::vector<long long> vcd_dump::rising_edges(const std::string &name) const {
  std::vector<long long> edges;
  std::string before;
  for (const vcd_change &c : of(name)) {
    // The first recorded value is a starting level and not an edge, hence the test for empty. A
    // step from x to 1 does count.
    if (c.value == "1" && before != "1" && !before.empty()) edges.push_back(c.time);
    before = c.value;
  }
  return edges;
}

vcd_dump read_vcd(const std::string &text) {
  vcd_dump dump;
  std::map<std::string, std::string> name_of;  // by identifier
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  bool defined = false, stamped = false;
  long long now = 0;
  std::map<std::string, long long> changed_at;  // by name: a signal changes once per instant
  // Records a non-fatal failure and returns a copy of the dump so far. Its end is still 0 then, as
  // that is set only after a complete read.
  auto fail = [&](const std::string &why) {
    ADD_FAILURE() << "VCD: " << why;
    return dump;
  };
  while (in >> w) {
    if (w == "$enddefinitions") {
      if (!section(in, words)) return fail("unterminated $enddefinitions");
      defined = true;
    } else if (w == "$timescale") {
      if (!section(in, words)) return fail("unterminated $timescale");
      for (const std::string &part : words) dump.timescale += (dump.timescale.empty() ? "" : " ") + part;
    } else if (w == "$var") {
      // The four words are kind, width, identifier and name, so a name followed by a separate bit
      // range is refused.
      if (!section(in, words) || words.size() != 4) return fail("bad $var");
      if (defined) return fail("$var after $enddefinitions");
      const std::string &kind = words[0], &id = words[2], &name = words[3];
      if (name_of.count(id) != 0 || dump.kind.count(name) != 0) return fail("signal declared twice: " + name);
      if ((kind == "wire" && words[1] != "1") || (kind != "wire" && kind != "string"))
        return fail("unexpected $var " + kind + " " + words[1]);
      name_of[id] = name;
      dump.kind[name] = kind;
      dump.names.push_back(name);
    } else if (w == "$dumpvars" || w == "$end") {
      // the values inside $dumpvars read like any other changes
    } else if (w[0] == '$') {
      if (!section(in, words)) return fail("unterminated " + w);
    } else if (!defined) {
      return fail("'" + w + "' before $enddefinitions");
    } else if (w[0] == '#') {
      long long t = std::stoll(w.substr(1));
      // The first stamp may have any value; after it, an equal time is refused as well as an
      // earlier one.
      if (stamped && t <= now) return fail("time " + w + " does not increase");
      now = t;
      stamped = true;
    } else {
      if (!stamped) return fail("a change before the first time stamp");
      std::string id, value;
      // A string change is two tokens, the text after s and then the identifier. A wire change is
      // one: 1! gives value 1 for identifier !.
      if (w[0] == 's') {
        value = w.substr(1);
        if (!(in >> id)) return fail("string value without an identifier");
      } else {
        value = w.substr(0, 1);
        id = w.substr(1);
      }
      auto it = name_of.find(id);
      if (it == name_of.end()) return fail("unknown identifier in '" + w + "'");
      const std::string &name = it->second;
      bool wire = dump.kind[name] == "wire";
      // Catches both mismatches at once: a string value for a wire, and a wire value for a string.
      if (wire != (w[0] != 's')) return fail("value '" + w + "' does not suit " + name);
      if (wire && value != "0" && value != "1" && value != "x") return fail("wire value '" + w + "'");
      if (changed_at.count(name) != 0 && changed_at[name] == now) return fail(name + " twice at one instant");
      changed_at[name] = now;
      std::vector<vcd_change> &list = dump.changes[name];
      // A repeat is noted without failing the read, and it still joins the list, so the test
      // decides whether it matters.
      if (wire && !list.empty() && list.back().value == value) dump.repeats.push_back(name + " at " + w);
      list.push_back({now, value});
    }
  }
  if (!defined) return fail("no $enddefinitions");
  dump.end = now;
  return dump;
}
