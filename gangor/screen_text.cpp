/*
 * Builds the text of the screen's lines from values passed in, keeping no state. The port lines
 * are put together at full length, then passed through terminal_text, which replaces control
 * characters and cuts to the width. Colour is added only after that, because the filter would turn
 * its escape bytes into '?'.
 */
#include "gangor/screen_text.h"

#include <cstdio>

namespace {

// Wide enough for every label and every step the runs name.
const size_t STATUS_COLUMN = 15;
const size_t BAR = 20;

const char *outcome_colour(enum run_outcome outcome) {
  switch (outcome) {
    case OUTCOME_PROGRAMMED: return "\033[1;32m";
    case OUTCOME_REJECTED: return "\033[1;31m";
    case OUTCOME_UNTOUCHED: return "\033[1;33m";
    default: return "\033[1;35m";
  }
}

// Text longer than the column is kept whole and pushes the rest of the line right.
std::string padded(const std::string &text) {
  return text.size() < STATUS_COLUMN ? text + std::string(STATUS_COLUMN - text.size(), ' ') : text;
}

// One column less than the width, but never 0, which terminal_text would take as no limit.
size_t room_of(int width) { return width > 1 ? static_cast<size_t>(width - 1) : 1; }

std::string head(int lpt) { return "LPT" + std::to_string(lpt) + "  "; }

}  // namespace

const char *outcome_label(enum run_outcome outcome) {
  switch (outcome) {
    case OUTCOME_PROGRAMMED: return "PASS";
    case OUTCOME_REJECTED: return "FAIL";
    case OUTCOME_UNTOUCHED: return "NOT PROGRAMMED";
    default: return "RUN AGAIN";
  }
}

// Stops only in front of a byte that starts a character, so a cut never splits a UTF-8 sequence.
// Each character counts as one column, however wide it is drawn.
std::string terminal_text(const std::string &text, size_t columns) {
  std::string shown;
  size_t used = 0;
  for (unsigned char c : text) {
    // A UTF-8 sequence's later bytes take no column of their own.
    bool continues = (c & 0xC0) == 0x80;
    if (!continues && columns != 0 && used == columns) break;
    if (!continues) used++;
    shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return shown;
}

std::string terminal_lines(const std::string &text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a line end is returned without one.
    if (end == std::string::npos) return shown + terminal_text(text.substr(at), 0);
    shown += terminal_text(text.substr(at, end - at), 0) + "\n";
    at = end + 1;
  }
  return shown;
}

std::string running_port_line(int lpt, const struct port_progress &at, int width) {
  std::string line = head(lpt) + padded(step_shown(at));
  if (at.counted) {
    // With 2130 of 4096 words, 20 * 2130 / 4096 fills 10 places and the figure is 52%, both
    // rounded down. A total of 0 shows as full and 100%. `done` must lie between 0 and `total`:
    // BAR - filled is unsigned and would wrap.
    size_t filled = at.total > 0 ? BAR * static_cast<size_t>(at.done) / static_cast<size_t>(at.total) : BAR;
    char numbers[64];
    snprintf(numbers, sizeof numbers, "| %3ld%%  %ld/%ld words", at.total > 0 ? at.done * 100 / at.total : 100, at.done,
             at.total);
    line += "  |" + std::string(filled, '#') + std::string(BAR - filled, ' ') + numbers;
  }
  if (!at.device.empty()) line += "  " + at.device;
  if (!at.serial.empty()) line += std::string(at.device.empty() ? "  " : ", ") + "serial " + at.serial;
  return terminal_text(line, room_of(width));
}

std::string ended_port_line(int lpt, enum run_outcome outcome, const std::string &report, bool colour, int width) {
  const std::string label = outcome_label(outcome), start = head(lpt);
  std::string line = terminal_text(start + padded(label) + "  " + report, width > 0 ? room_of(width) : 0);
  // Only a label shown whole is coloured, so that no colour is left standing.
  if (!colour || line.size() < start.size() + label.size()) return line;
  // The padding and the report stay outside the colour, and the reset directly follows the label.
  return start + outcome_colour(outcome) + label + "\033[0m" + line.substr(start.size() + label.size());
}

std::string outcome_counts(const int count[OUTCOME_UNKNOWN + 1]) {
  std::string text = std::to_string(count[OUTCOME_PROGRAMMED]) + " programmed, " +
                     std::to_string(count[OUTCOME_REJECTED]) + " rejected, " +
                     std::to_string(count[OUTCOME_UNTOUCHED]) + " untouched, " +
                     std::to_string(count[OUTCOME_LINK_FAULT]) + " link fault, " +
                     std::to_string(count[OUTCOME_INTERRUPTED]) + " interrupted";
  if (count[OUTCOME_UNKNOWN] > 0) text += ", " + std::to_string(count[OUTCOME_UNKNOWN]) + " unknown";
  return text;
}
