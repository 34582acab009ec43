/*
 * Writes the yield tally as one JSON document straight to standard output, without building it in
 * memory first. json_writer keeps a stack of the open containers and derives commas, line breaks
 * and indentation from it, so the put_ functions only name keys and values in order. They all
 * share one writer, which means that each key must be followed by one value or container, and each
 * open by its close. Write failures are left to main, which tests standard output afterwards.
 */
#include "tallor/json_report.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/tools_version.h"
#include "production/json_text.h"

namespace {

// A JSON document written as it goes: two spaces a level, the items of a flat container on
// one line.
class json_writer {
 public:
  // The separator is written before the new level is pushed, since it belongs to the container
  // around it. A container inside a flat one is flat as well, whatever the argument says.
  void open(char bracket, bool flat = false) {
    before_value();
    putchar(bracket);
    levels_.push_back({.first = true, .flat = flat || (!levels_.empty() && levels_.back().flat)});
  }
  // Needs an open level. The level is popped before the line break, so the bracket lines up with
  // the parent's items; an empty container closes on the same line, as []. Closing the outermost
  // one ends the document with a newline.
  void close(char bracket) {
    level done = levels_.back();
    levels_.pop_back();
    if (!done.first && !done.flat) new_line();
    putchar(bracket);
    if (levels_.empty()) putchar('\n');
  }
  // The key takes the comma and line break for the whole member; the flag set at the end keeps its
  // value from writing them again.
  void key(const char *name) {
    before_value();
    text(name);
    fputs(": ", stdout);
    after_key_ = true;
  }
  void string(const std::string &value) {
    before_value();
    text(value.c_str());
  }
  void string_or_null(const std::optional<std::string> &value) {
    if (value) string(*value);
    else raw("null");
  }
  // Goes out as decimal digits, never through a double, so large serial numbers keep every digit.
  void number(uint64_t value) { raw(std::to_string(value)); }
  // The text must be valid JSON already: it is written without quotes or escapes.
  void raw(const std::string &json) {
    before_value();
    fputs(json.c_str(), stdout);
  }

 private:
  // first holds until an item has been written in the container; flat keeps its items on one line.
  struct level {
    bool first;
    bool flat;
  };

  void new_line() {
    putchar('\n');
    for (size_t k = 0; k < levels_.size(); k++) fputs("  ", stdout);
  }
  void before_value() {
    // A value after its key needs no separator, and the outermost container has nothing around it.
    if (after_key_ || levels_.empty()) {
      after_key_ = false;
      return;
    }
    level &at = levels_.back();
    if (!at.first) putchar(',');
    // A flat container gets ", " between items and nothing before the first. In others each item,
    // the first included, starts a new line.
    if (at.flat) {
      if (!at.first) putchar(' ');
    } else {
      new_line();
    }
    // Cleared last, because the tests above still need the old value.
    at.first = false;
  }
  // The records' own escaping: UTF-8 as it is, anything else escaped.
  void text(const char *value) {
    std::vector<char> buffer(6 * strlen(value) + 3);
    struct json_text json;
    json_begin(&json, buffer.data(), buffer.size());
    json_string(&json, value);
    fputs(buffer.data(), stdout);
  }

  // Innermost container last; empty before the document is opened and after it is closed.
  std::vector<level> levels_;
  bool after_key_ = false;
};

void put_place(json_writer *out, const record_place &place) {
  out->open('{', true);
  out->key("source");
  out->string(place.source);
  out->key("line");
  out->number(static_cast<uint64_t>(place.line));
  out->close('}');
}

// The list itself is not flat but its places are, so each place gets a line of its own.
void put_places(json_writer *out, const char *key, const std::vector<record_place> &places) {
  out->key(key);
  out->open('[');
  for (const auto &place : places) put_place(out, place);
  out->close(']');
}

// Writes members only: the caller must have an object open. A missing station or port number
// becomes null, so both keys are present in each object.
void put_port(json_writer *out, const port_key &port) {
  out->key("station");
  out->string_or_null(port.first);
  out->key("lpt");
  if (port.second) out->number(*port.second);
  else out->raw("null");
}

void put_counts(json_writer *out, const outcome_counts &counts, const std::vector<std::string> &columns) {
  out->key("runs");
  out->number(static_cast<uint64_t>(counts.runs));
  out->key("outcomes");
  out->open('{', true);
  // Goes through the shared columns and not the counts' own map, so an outcome that a group never
  // had appears as 0 and the groups all list the same keys in the same order.
  for (const auto &column : columns) {
    auto found = counts.of.find(column);
    out->key(column.c_str());
    out->number(static_cast<uint64_t>(found != counts.of.end() ? found->second : 0));
  }
  out->close('}');
}

// member is the key under which each group's name is written. Runs without a name form a group
// with null, which comes first because an empty optional sorts before any text.
void put_groups(json_writer *out, const char *key, const char *member,
                const std::map<std::optional<std::string>, outcome_counts> &groups,
                const std::vector<std::string> &columns) {
  out->key(key);
  out->open('[');
  for (const auto &[name, counts] : groups) {
    out->open('{', true);
    out->key(member);
    out->string_or_null(name);
    put_counts(out, counts, columns);
    out->close('}');
  }
  out->close(']');
}

void put_read(json_writer *out, const struct yield_tally &tally) {
  out->key("records");
  out->number(static_cast<uint64_t>(tally.records));
  out->key("sources");
  out->open('[');
  for (const auto &source : tally.sources) {
    out->open('{', true);
    out->key("name");
    out->string(source.name);
    // Naming the pair type once lets the other two entries be plain braces.
    for (const auto &[name, count] : {std::pair<const char *, long>{"lines", source.lines},
                                      {"records", source.records}, {"skipped", source.skipped}}) {
      out->key(name);
      out->number(static_cast<uint64_t>(count));
    }
    out->close('}');
  }
  out->close(']');
  out->key("tools");
  out->open('{', true);
  for (const auto &[tool, runs] : tally.tools) {
    out->key(tool.c_str());
    out->number(static_cast<uint64_t>(runs));
  }
  out->close('}');
  // Here "skipped" is the list of places; within each source above it is a count.
  put_places(out, "skipped", tally.skipped);
  put_places(out, "recovered", tally.recovered);
  out->key("repeated");
  out->number(static_cast<uint64_t>(tally.repeated));
}

void put_filter(json_writer *out, const struct yield_tally &tally, const struct record_filter &filter) {
  out->key("filter");
  out->open('{', true);
  out->key("lot");
  out->string_or_null(filter.lot);
  out->key("product");
  out->string_or_null(filter.product);
  out->key("since");
  // An empty bound means none was given and becomes null. A given one appears in its expanded
  // form: 2026-12-26 as 2026-12-26T00:00:00.000Z.
  out->string_or_null(filter.since.empty() ? std::nullopt : std::optional<std::string>(filter.since));
  out->key("until");
  out->string_or_null(filter.until.empty() ? std::nullopt : std::optional<std::string>(filter.until));
  out->close('}');
  out->key("filtered_out");
  out->number(static_cast<uint64_t>(tally.filtered_out));
}

void put_parts(json_writer *out, const struct yield_tally &tally) {
  // Worked out once for the whole tally, so the totals and the groups share one set of outcomes.
  std::vector<std::string> columns = outcome_columns(tally);
  out->key("parts");
  out->open('{', true);
  put_counts(out, tally.parts, columns);
  out->key("outcomes_derived");
  out->number(static_cast<uint64_t>(tally.outcomes_derived));
  out->close('}');
  put_groups(out, "by_lot", "lot", tally.by_lot, columns);
  put_groups(out, "by_product", "product", tally.by_product, columns);
  out->key("by_port");
  out->open('[');
  for (const auto &[port, counts] : tally.by_port) {
    out->open('{', true);
    put_port(out, port);
    put_counts(out, counts, columns);
    out->close('}');
  }
  out->close(']');
  put_groups(out, "by_day", "day", tally.by_day, columns);
}

// Writes two members into the caller's object, of which at most one is not null: the words appear
// only when there is no number.
void put_serial_key(json_writer *out, const serial_key &key) {
  out->key("number");
  if (key.number) out->number(*key.number);
  else out->raw("null");
  // As the record wrote them: checked JSON.
  out->key("words");
  out->raw(key.number || key.words.empty() ? "null" : key.words);
}

void put_serial_numbers(json_writer *out, const struct serial_summary &serials) {
  out->key("serial_numbers");
  out->open('{');
  out->key("used");
  out->number(serials.numbers.size());
  // The ends of the list serve as lowest and highest, which relies on the numbers being in
  // ascending order. Without any numbers both are null.
  for (const char *end : {"lowest", "highest"}) {
    out->key(end);
    if (serials.numbers.empty()) out->raw("null");
    else out->number(end[0] == 'l' ? serials.numbers.front() : serials.numbers.back());
  }
  out->key("numbers");
  out->open('[', true);
  for (uint64_t number : serials.numbers) out->number(number);
  out->close(']');
  out->key("unused_in_range");
  out->open('[', true);
  for (const auto &[first, last] : serials.unused) {
    // Opened without the flat flag, but the list around it is flat, so the pairs stay on its line.
    out->open('[');
    out->number(first);
    out->number(last);
    out->close(']');
  }
  out->close(']');
  out->key("without_number");
  out->number(static_cast<uint64_t>(serials.without_number));
  out->key("used_more_than_once");
  out->open('[');
  for (const auto &[key, uses] : serials.used_twice) {
    // Not flat, so that each use below gets its own line.
    out->open('{');
    put_serial_key(out, key);
    out->key("uses");
    out->open('[');
    for (const auto &use : uses) {
      out->open('{', true);
      out->key("source");
      out->string(use.place.source);
      out->key("line");
      out->number(static_cast<uint64_t>(use.place.line));
      out->key("time");
      out->string_or_null(use.time.empty() ? std::nullopt : std::optional<std::string>(use.time));
      put_port(out, use.port);
      out->close('}');
    }
    out->close(']');
    out->close('}');
  }
  out->close(']');
  out->close('}');
}

void put_rejected(json_writer *out, const struct yield_tally &tally) {
  out->key("rejected");
  out->open('[');
  for (const auto &[place, r] : tally.rejected) {
    out->open('{', true);
    out->key("source");
    out->string(place.source);
    out->key("line");
    out->number(static_cast<uint64_t>(place.line));
    out->key("time");
    out->string_or_null(r.time.empty() ? std::nullopt : std::optional<std::string>(r.time));
    // Builds a port key from the record's two fields, to share the members and null handling of
    // the other lists.
    put_port(out, {r.station, r.lpt});
    out->key("device");
    out->string_or_null(r.device);
    out->key("lot");
    out->string_or_null(r.lot);
    out->key("product");
    out->string_or_null(r.product);
    out->key("operator");
    out->string_or_null(r.operator_name);
    out->key("serial");
    // A record without a serial gets null in place of the object, so the key is there either way.
    if (r.serial) {
      out->open('{');
      put_serial_key(out, {r.serial->number, r.serial->words});
      out->key("state");
      out->string(r.serial->state);
      out->close('}');
    } else {
      out->raw("null");
    }
    out->key("status");
    if (r.status) out->number(static_cast<uint64_t>(*r.status));
    else out->raw("null");
    out->key("message");
    out->string(r.message);
    out->close('}');
  }
  out->close(']');
}

}  // namespace

void print_json_report(const struct yield_tally &tally, const struct record_filter &filter) {
  json_writer out;
  out.open('{');
  out.key("version");
  out.string(TOOLS_VERSION);
  put_read(&out, tally);
  put_filter(&out, tally, filter);
  put_parts(&out, tally);
  // The summary is computed from the finished tally, so the sources must all have been read before
  // this point.
  put_serial_numbers(&out, summarize_serial_numbers(tally));
  put_rejected(&out, tally);
  // Closes the last open level, which also writes the final newline.
  out.close('}');
}
