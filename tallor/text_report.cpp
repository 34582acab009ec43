/*
 * Prints a finished tally to standard output as plain text, section by section, without changing
 * it. The serial number summary is made once and serves both the fault notice at the top and the
 * section near the end. Text taken from records goes through one escaping helper, mostly inside
 * the small functions that name a port, place, serial number or group, and the tables are built
 * from rows those functions have already named.
 */
#include "tallor/text_report.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Text from a record, one line of the report whatever it holds: a control character (a line
// end in a message, an escape sequence in a file name) is shown as \xHH.
std::string shown(const std::string &text) {
  std::string out;
  // The unsigned type matters: where char is signed, a byte of 0x80 or more, as in UTF-8 text,
  // would be negative and pass for a control character.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      // An escape takes four characters and its NUL: a line feed becomes \x0a.
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string or_none(const std::optional<std::string> &text, const char *none) { return text ? shown(*text) : none; }

// Lists at most `most` places and counts the rest: 12 places with a limit of 10 give ten names and
// ", and 2 more".
std::string places(const std::vector<record_place> &all, size_t most) {
  std::string listed;
  for (size_t k = 0; k < all.size() && k < most; k++) listed += (k == 0 ? "" : ", ") + place_name(all[k]);
  if (all.size() > most) listed += ", and " + std::to_string(all.size() - most) + " more";
  return listed;
}

const char *plural(long n, const char *one, const char *more) { return n == 1 ? one : more; }

void print_what_was_read(const struct yield_tally &tally) {
  long lines = 0;
  for (const auto &source : tally.sources) lines += source.lines;
  printf("Records: %ld counted, of %ld %s in %zu %s", tally.records, lines, plural(lines, "line", "lines"),
         tally.sources.size(), plural(static_cast<long>(tally.sources.size()), "source", "sources"));
  // The first tool opens the bracket and later ones follow a comma, as in " (etchor 5, siphor 2)".
  // The closing bracket is printed only when there was a tool to open it.
  const char *separator = " (";
  for (const auto &[tool, runs] : tally.tools) {
    printf("%s%s %ld", separator, shown(tool).c_str(), runs);
    separator = ", ";
  }
  printf("%s\n", tally.tools.empty() ? "" : ")");
  if (!tally.skipped.empty())
    printf("Skipped: %zu %s no record, torn or not JSON: %s\n", tally.skipped.size(),
           plural(static_cast<long>(tally.skipped.size()), "line that is", "lines that are"),
           places(tally.skipped, 10).c_str());
  if (!tally.recovered.empty())
    printf("Read after a torn line's start: %zu %s (%s)\n", tally.recovered.size(),
           plural(static_cast<long>(tally.recovered.size()), "record", "records"), places(tally.recovered, 10).c_str());
  if (tally.repeated > 0)
    printf("Repeated: %ld %s read before (the same run in two places), counted once\n", tally.repeated,
           plural(tally.repeated, "record", "records"));
}

void print_filter(const struct yield_tally &tally, const struct record_filter &filter) {
  std::string said;
  if (filter.lot) said += ", lot " + shown(*filter.lot);
  if (filter.product) said += ", product " + shown(*filter.product);
  if (!filter.since.empty()) said += ", since " + filter.since;
  if (!filter.until.empty()) said += ", until " + filter.until;
  if (said.empty()) return;
  // Each part of `said` begins with ", ", so skipping two characters drops the first separator.
  // The early return above makes sure there are two to skip.
  printf("Only: %s; %ld %s left out\n", said.c_str() + 2, tally.filtered_out,
         plural(tally.filtered_out, "record", "records"));
}

void print_table(const char *title, const std::vector<std::pair<std::string, outcome_counts>> &rows,
                 const std::vector<std::string> &columns) {
  if (rows.empty()) return;
  size_t first = std::string(title).size();
  // Rows are indented by two, so a name needs its length plus two. Under "By lot" (6), an
  // 8-character name makes the column 10 wide, and the rows below pad their names to 8.
  for (const auto &row : rows) first = std::max(first, row.first.size() + 2);
  printf("\n%-*s  %5s", static_cast<int>(first), title, "runs");
  for (const auto &column : columns) printf("  %s", shown(column).c_str());
  printf("\n");
  for (const auto &[name, counts] : rows) {
    // The name is printed as it is: the functions that made the rows have escaped it already, and
    // a second pass is not needed.
    printf("  %-*s  %5ld", static_cast<int>(first - 2), name.c_str(), counts.runs);
    for (const auto &column : columns) {
      auto found = counts.of.find(column);
      // The width is that of the heading as shown, escapes included, so that counts end under it.
      // An outcome the group never had prints as 0.
      printf("  %*ld", static_cast<int>(shown(column).size()), found != counts.of.end() ? found->second : 0);
    }
    printf("\n");
  }
}

// Rows keep the map's order, with groups lacking a value first. `name` must take exactly the map's
// key type, which is how the compiler finds `key`.
template <typename key>
std::vector<std::pair<std::string, outcome_counts>> named_rows(const std::map<key, outcome_counts> &groups,
                                                              std::string (*name)(const key &)) {
  std::vector<std::pair<std::string, outcome_counts>> rows;
  for (const auto &[k, counts] : groups) rows.emplace_back(name(k), counts);
  return rows;
}

std::string group_name(const std::optional<std::string> &group) { return or_none(group, "(none)"); }
std::string day_name(const std::optional<std::string> &day) { return or_none(day, "(no time)"); }

void print_parts(const struct yield_tally &tally) {
  std::vector<std::string> columns = outcome_columns(tally);
  printf("\nParts: %ld %s of etchor", tally.parts.runs, plural(tally.parts.runs, "run", "runs"));
  if (tally.outcomes_derived > 0)
    printf(" (%ld without an outcome of %s own, an older version's: taken from %s status and message)",
           tally.outcomes_derived, plural(tally.outcomes_derived, "its", "their"),
           plural(tally.outcomes_derived, "its", "their"));
  printf("\n");
  // The same columns serve this list and the four tables, so an outcome met only once still has
  // its place in each of them.
  for (const auto &column : columns) {
    auto found = tally.parts.of.find(column);
    printf("  %-12s %5ld\n", shown(column).c_str(), found != tally.parts.of.end() ? found->second : 0);
  }
  print_table("By lot", named_rows(tally.by_lot, group_name), columns);
  print_table("By product", named_rows(tally.by_product, group_name), columns);
  print_table("By port", named_rows(tally.by_port, port_name), columns);
  print_table("By day (UTC)", named_rows(tally.by_day, day_name), columns);
}

// A run of one number is written alone and a longer one with its ends: {1003, 1004} and {1007,
// 1007} give "1003-1004, 1007".
std::string ranges(const std::vector<std::pair<uint64_t, uint64_t>> &runs, size_t most) {
  std::string listed;
  for (size_t k = 0; k < runs.size() && k < most; k++) {
    listed += k == 0 ? "" : ", ";
    listed += std::to_string(runs[k].first);
    if (runs[k].second != runs[k].first) listed += "-" + std::to_string(runs[k].second);
  }
  if (runs.size() > most) listed += ", and " + std::to_string(runs.size() - most) + " more";
  return listed;
}

// Prints nothing at all without a number used twice; otherwise it ends with an empty line that
// sets it apart from the report proper.
void print_fault(const struct serial_summary &serials) {
  if (serials.used_twice.empty()) return;
  printf("PRODUCTION FAULT: %zu serial %s went into more than one part:\n", serials.used_twice.size(),
         plural(static_cast<long>(serials.used_twice.size()), "number", "numbers"));
  for (const auto &[key, uses] : serials.used_twice) {
    printf("  %s: %zu parts:", serial_name(key).c_str(), uses.size());
    for (size_t k = 0; k < uses.size(); k++)
      printf("%s %s (%s %s)", k == 0 ? "" : ",", place_name(uses[k].place).c_str(),
             uses[k].time.empty() ? "no time" : uses[k].time.c_str(), port_name(uses[k].port).c_str());
    printf("\n");
  }
  printf("\n");
}

void print_serial_numbers(const struct serial_summary &serials) {
  printf("\nSerial numbers: ");
  // Uses whose words spell no number still count as uses: with those alone the line starts "0
  // used" and goes on to mention them, rather than saying "none used".
  if (serials.numbers.empty() && serials.without_number == 0) {
    printf("none used\n");
    return;
  }
  printf("%zu used", serials.numbers.size());
  if (!serials.numbers.empty()) {
    printf(", %" PRIu64, serials.numbers.front());
    // A single number is given once, without a range.
    if (serials.numbers.size() > 1) printf(" to %" PRIu64, serials.numbers.back());
    if (!serials.unused.empty()) printf("; not used within: %s", ranges(serials.unused, 10).c_str());
  }
  if (serials.without_number > 0) printf("; and %ld whose words spell no number", serials.without_number);
  printf("\n");
  if (serials.used_twice.empty()) printf("  none went into more than one part\n");
  else printf("  %zu went into more than one part: see above\n", serials.used_twice.size());
}

void print_rejected(const struct yield_tally &tally) {
  printf("\nRejected parts: %zu\n", tally.rejected.size());
  for (const auto &[place, r] : tally.rejected) {
    // "-" stands for a record without a serial number. A state other than "used" follows in
    // brackets, as in "1003 (left for the next part)".
    std::string serial = "-";
    if (r.serial) {
      serial = r.serial->number ? std::to_string(*r.serial->number) : shown(r.serial->words);
      if (r.serial->state != "used") serial += " (" + shown(r.serial->state) + ")";
    }
    std::string status = r.status ? "status " + std::to_string(*r.status) + ": " : "";
    printf("  %s  %s  %s  serial %s  %s%s  [%s]\n", r.time.empty() ? "(no time)" : r.time.c_str(),
           port_name({r.station, r.lpt}).c_str(), or_none(r.device, "-").c_str(), serial.c_str(), status.c_str(),
           shown(r.message).c_str(), place_name(place).c_str());
  }
}

}  // namespace

std::string port_name(const port_key &port) {
  std::string name = port.second ? "LPT" + std::to_string(*port.second) : "(no port)";
  return port.first ? shown(*port.first) + " " + name : name;
}

std::string serial_name(const serial_key &key) {
  return key.number ? std::to_string(*key.number) : "words " + shown(key.words);
}

std::string place_name(const record_place &place) { return shown(place.source) + ":" + std::to_string(place.line); }

// The fault must come before the serial number section, whose last line refers the reader to it
// with "see above".
void print_text_report(const struct yield_tally &tally, const struct record_filter &filter) {
  struct serial_summary serials = summarize_serial_numbers(tally);
  print_fault(serials);
  print_what_was_read(tally);
  print_filter(tally, filter);
  print_parts(tally);
  print_serial_numbers(serials);
  print_rejected(tally);
}
