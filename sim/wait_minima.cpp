#include "sim/wait_minima.h"

#include <cstdio>

namespace vp {

namespace {

// By wait_kind. A clock phase and the data line's settling take a microsecond; the device
// needs 40 us to act on an address or a word, 60 us to fetch a word and turn its pin round
// to answer, and 100 us of programming voltage to come up and of pulse to program a cell;
// the supplies must follow each other by 3 us going up and 5 us going down.
const wait_minimum minima[wait_kind_count] = {
    {"device supply to programming voltage", 3000},
    {"programming voltage to first clock edge", 100000},
    {"clock low", 1000},
    {"clock high", 1000},
    {"data line settled before a read", 1000},
    {"data line settled before a rising clock edge", 1000},
    {"command to its data word", 40000},
    {"data word to the next clock edge", 40000},
    {"address command to the next clock edge", 40000},
    {"read command to the answer", 60000},
    {"programming pulse", 100000},
    {"last line change to programming voltage off", 5000},
    {"programming voltage off to device supply off", 5000},
};

}  // namespace

const wait_minimum &minimum_of(wait_kind kind) { return minima[static_cast<unsigned>(kind)]; }

std::string microseconds(long long ns) {
  const char *sign = ns < 0 ? "-" : "";
  unsigned long long magnitude = ns < 0 ? 0ull - static_cast<unsigned long long>(ns) : static_cast<unsigned long long>(ns);
  char text[48];
  snprintf(text, sizeof text, "%s%llu.%03llu", sign, magnitude / 1000, magnitude % 1000);
  std::string out = text;
  while (out.size() > 2 && out.back() == '0' && out[out.size() - 2] != '.') out.pop_back();
  return out;
}

bool wait_checks::check(wait_kind kind, long long ns) {
  seen &s = seen_[index(kind)];
  if (s.checked == 0 || ns < s.shortest_ns) s.shortest_ns = ns;
  s.checked++;
  if (ns >= minimum_of(kind).ns) return true;
  s.short_ones++;
  return false;
}

std::vector<std::string> wait_checks::summary() const {
  std::vector<std::string> lines;
  for (unsigned k = 0; k < wait_kind_count; k++) {
    const seen &s = seen_[k];
    std::string line = std::string(minima[k].name) + ", at least " + std::to_string(minima[k].ns / 1000) + " us: " +
                       std::to_string(s.checked) + " checked";
    if (s.checked != 0)
      line += ", " + std::to_string(s.short_ones) + " short, shortest " + microseconds(s.shortest_ns) + " us";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vp
