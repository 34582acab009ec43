/*
 * Keeps the latest state of a run from its progress lines, and words its step for the operator.
 */
#include "gangor/port_progress.h"

#include <cstdlib>

void hear_progress(struct port_progress *at, const std::string &line) {
  size_t space = line.find(' ');
  if (space == std::string::npos || space + 1 == line.size()) return;
  const std::string kind = line.substr(0, space), text = line.substr(space + 1);
  if (kind == "step") {
    at->step = text;
    // A step line brings no counts, so `done` and `total` from the last pass stop applying.
    at->counted = false;
  } else if (kind == "words") {
    const char *p = text.c_str();
    char *end = nullptr;
    long done = strtol(p, &end, 10);
    bool read = end != p && *end == ' ';
    long total = read ? strtol(p = end + 1, &end, 10) : 0;
    read = read && end != p && *end == ' ' && end[1] != '\0';
    // Nothing is stored until the whole line has been read: "words 9 4 verifying" leaves the
    // earlier step and counts as they were.
    if (!read || done < 0 || done > total) return;
    at->step = end + 1;
    at->counted = true;
    at->done = done;
    at->total = total;
  } else if (kind == "device") {
    at->device = text;
  } else if (kind == "serial") {
    at->serial = text;
  }
}

std::string step_shown(const struct port_progress &at) {
  if (at.step.empty()) return "taking the port";
  if (at.step.rfind("programming the configuration", 0) == 0) return "configuration";
  return at.step;
}
