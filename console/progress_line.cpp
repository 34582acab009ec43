#include "console/progress_line.h"

#include <cstdio>
#include <vector>

namespace {

// Before this much of a pass the rate says little about the rest.
const long ESTIMATE_AFTER_MS = 1000;
// A bar narrower than this tells little; wider than this only takes room.
const size_t SHORTEST_BAR = 10;
const size_t LONGEST_BAR = 50;

std::string number(long n) { return std::to_string(n); }

}  // namespace

std::string clock_text(long seconds) {
  char text[32];
  if (seconds >= 3600)
    snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

std::string progress_line(const std::string &pass, long done, long total, long elapsed_ms, int width) {
  long percent = total > 0 ? done * 100 / total : 100;
  std::string pct = number(percent) + "%";
  std::string elapsed = clock_text(elapsed_ms / 1000);
  std::string left;
  if (elapsed_ms >= ESTIMATE_AFTER_MS && done > 0 && done <= total) {
    long left_ms = static_cast<long>(static_cast<double>(elapsed_ms) * (total - done) / done);
    left = clock_text((left_ms + 500) / 1000);
  }
  std::string counts = number(done) + " of " + number(total) + " words";
  std::string full = pass + ": " + counts + ", " + pct + ", " + elapsed + " elapsed";
  if (!left.empty()) full += ", about " + left + " left";
  if (width <= 0) return full;

  // Never into the last column, where a terminal may wrap.
  const size_t room = static_cast<size_t>(width - 1);
  std::string fraction = number(done) + "/" + number(total);
  std::string time = left.empty() ? elapsed + " elapsed" : left + " left";
  std::string bar_tail = "| " + pct + ", " + fraction + " words, " + elapsed + " elapsed";
  if (!left.empty()) bar_tail += ", " + left + " left";
  std::string bar_head = pass + " |";
  if (room >= bar_head.size() + SHORTEST_BAR + bar_tail.size()) {
    size_t bar = room - bar_head.size() - bar_tail.size();
    if (bar > LONGEST_BAR) bar = LONGEST_BAR;
    size_t filled = total > 0 ? bar * static_cast<size_t>(done < total ? done : total) / static_cast<size_t>(total) : bar;
    return bar_head + std::string(filled, '#') + std::string(bar - filled, ' ') + bar_tail;
  }
  // Narrower: shorter words first, then the least telling parts; the percentage and the
  // time left go last.
  const std::vector<std::string> shorter = {
      full,
      pass + ": " + fraction + ", " + pct + ", " + time,
      pct + ", " + fraction + ", " + time,
      pct + ", " + time,
  };
  for (const auto &line : shorter)
    if (line.size() <= room) return line;
  return pct.size() <= room ? pct : pct.substr(0, room);
}
