// The least time the device needs between the events on its lines, kind by kind, and what
// strict saw of each kind in a run. The device's own figures, kept apart from the link's
// waits on purpose: a wait the link gets wrong then shows here instead of being repeated.
#ifndef SIM_WAIT_MINIMA_H
#define SIM_WAIT_MINIMA_H

#include <string>
#include <vector>

namespace vp {

enum class wait_kind : unsigned {
  supply_to_vpp,          // device supply on to programming voltage on
  vpp_to_first_edge,      // programming voltage on to the first clock edge
  clock_low,              // falling to rising clock edge
  clock_high,             // rising to falling clock edge
  line_before_read,       // a change of the data line to the status read that samples it
  line_before_rise,       // a change of the data line to the rising edge that takes the bit
  command_to_word,        // end of load data or load address to the first clock edge of its word
  word_to_next,           // end of a data word, sent or answered, to the next clock edge
  address_to_next,        // end of reset or increment address to the next clock edge
  read_turnaround,        // end of a read command, or the PC's release of the line after it, to the answer
  programming_pulse,      // begin programming to the command that ends the pulse
  lines_to_vpp_off,       // last clock edge or change of the PC's data lines to programming voltage off
  vpp_off_to_supply_off,  // programming voltage off to device supply off
};
constexpr unsigned wait_kind_count = 13;

struct wait_minimum {
  const char *name;  // as in the summary
  long long ns;
};
const wait_minimum &minimum_of(wait_kind kind);

// A length in microseconds with as many of its nanosecond digits as it needs, at least one:
// 99500 ns is "99.5", 99960 ns "99.96", 0 "0.0". Never rounded up, so a length under its
// minimum never reads as the minimum.
std::string microseconds(long long ns);

class wait_checks {
 public:
  // Counts one wait of `kind` lasting `ns`; false when it is shorter than the minimum.
  bool check(wait_kind kind, long long ns);
  unsigned long checked(wait_kind kind) const { return seen_[index(kind)].checked; }
  unsigned long short_ones(wait_kind kind) const { return seen_[index(kind)].short_ones; }
  // One line per kind, in the table's order, without the log's prefix.
  std::vector<std::string> summary() const;

 private:
  struct seen {
    unsigned long checked = 0;
    unsigned long short_ones = 0;
    long long shortest_ns = 0;
  };
  static unsigned index(wait_kind kind) { return static_cast<unsigned>(kind); }
  seen seen_[wait_kind_count];
};

}  // namespace vp

#endif
