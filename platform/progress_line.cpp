/*
 * Formats the progress indicator's text from plain numbers, without touching a terminal or a
 * clock.
 */
#include "platform/progress_line.h"

#include <cstdio>

namespace {

// Before this much of a pass the rate says little about the rest.
const long ESTIMATE_AFTER_MS = 1000;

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
  // An empty pass counts as complete, which also avoids dividing by zero.
  long percent = total > 0 ? done * 100 / total : 100;
  char head[96];
  snprintf(head, sizeof head, ": %ld of %ld words, %ld%%, ", done, total, percent);
  std::string line = pass + head + clock_text(elapsed_ms / 1000) + " elapsed";
  if (elapsed_ms >= ESTIMATE_AFTER_MS && done > 0 && done <= total) {
    // 10 of 40 words in 2000 ms leave 2000 * 30 / 10 = 6000 ms, shown as "0:06".
    long left_ms = static_cast<long>(static_cast<double>(elapsed_ms) * (total - done) / done);
    line += ", about " + clock_text((left_ms + 500) / 1000) + " left";
  }
  // Width 80 keeps 79 characters, so the line stays short of the last column; width 0 means no
  // cut.
  if (width > 0 && line.size() >= static_cast<size_t>(width)) line.resize(static_cast<size_t>(width - 1));
  return line;
}
