// A small reader of Value Change Dumps for the waveform tests: strict about the layout a
// viewer depends on, so a malformed dump fails the test that reads it.
#ifndef TESTS_SIM_VCD_READER_H
#define TESTS_SIM_VCD_READER_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

struct vcd_change {
  long long time;     // in the dump's time units
  std::string value;  // "0", "1", "x" for a wire; the text for a string
  bool operator==(const vcd_change &o) const { return time == o.time && value == o.value; }
};

inline void PrintTo(const vcd_change &c, std::ostream *os) { *os << c.time << ':' << c.value; }

struct vcd_dump {
  std::string timescale;                                   // e.g. "1 ns"
  std::vector<std::string> names;                          // in header order
  std::map<std::string, std::string> kind;                 // by name: "wire", "string"
  std::map<std::string, std::vector<vcd_change>> changes;  // by name, the $dumpvars value first
  long long end = 0;                                       // the last time stamp
  // Wires written again with the value they had: a dump should hold changes only.
  std::vector<std::string> repeats;

  const std::vector<vcd_change> &of(const std::string &name) const;
  // The value in force at `time` ("" before the first).
  std::string value_at(const std::string &name, long long time) const;
  // Times at which a wire goes from something else to 1.
  std::vector<long long> rising_edges(const std::string &name) const;
};

// Reads `text`; on anything malformed (unknown identifier, times not increasing, a value
// that is not 0, 1 or x on a wire, a change before $enddefinitions ...) the current test
// fails with the reason and what was read so far is returned.
vcd_dump read_vcd(const std::string &text);

#endif
