// The counts of a yield report, made from record sources one after another: by outcome, lot,
// product, port and day, the serial numbers that went into parts, the rejected parts, and
// what was read that is no record. The yield counts etchor's runs, the ones that program a
// part; the runs of the other tools are only counted by tool.
#ifndef TALLOR_TALLY_H
#define TALLOR_TALLY_H

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tallor/record_source.h"
#include "tallor/yield_record.h"

// Which records count: each filter given must hold. Times are full record times,
// "2026-12-26T00:00:00.000Z", compared as text; "" for no bound.
struct record_filter {
  std::optional<std::string> lot, product;
  std::string since, until;
};

struct record_place {
  std::string source;
  long line;
};

struct outcome_counts {
  long runs = 0;
  std::map<std::string, long> of;  // by outcome name
};

// A programmer: the station it is on (when the record names one) and its LPT number.
using port_key = std::pair<std::optional<std::string>, std::optional<unsigned>>;

// A serial number by its value, or by its words when they spell none.
struct serial_key {
  std::optional<uint64_t> number;
  std::string words;
  bool operator<(const serial_key &other) const;
};

struct serial_use {
  record_place place;
  std::string time;
  port_key port;
};

struct rejected_part {
  record_place place;
  struct yield_record record;
};

struct source_summary {
  std::string name;
  long lines = 0, records = 0, skipped = 0;
};

struct yield_tally {
  std::vector<source_summary> sources;
  std::vector<record_place> skipped;    // lines that are no record
  std::vector<record_place> recovered;  // records found after a torn line's start
  long repeated = 0;                    // records read before (the same run in two places)
  long filtered_out = 0;
  long records = 0;                     // counted: not repeated, passing the filter
  std::map<std::string, long> tools;
  outcome_counts parts;                 // etchor's runs
  long outcomes_derived = 0;
  std::map<std::optional<std::string>, outcome_counts> by_lot, by_product, by_day;
  std::map<port_key, outcome_counts> by_port;
  std::map<serial_key, std::vector<serial_use>> serial_uses;
  std::vector<rejected_part> rejected;
  std::unordered_set<std::string> seen;
};

// Every line of `source` into `tally`; false with `why` when the source failed (the tally is
// then not to be reported: a record may be missing).
bool tally_source(record_source *source, const struct record_filter &filter, struct yield_tally *tally,
                  std::string *why);

// The serial numbers as a report gives them.
struct serial_summary {
  std::vector<uint64_t> numbers;                      // each once, ascending
  std::vector<std::pair<uint64_t, uint64_t>> unused;  // runs of the range between them not used
  long without_number = 0;                            // used records whose words spell none
  std::vector<std::pair<serial_key, std::vector<serial_use>>> used_twice;  // or more
};
struct serial_summary summarize_serial_numbers(const struct yield_tally &tally);

// The outcomes in their order: the six of production/run_outcome.h, then any a later
// version writes that the tally met.
std::vector<std::string> outcome_columns(const struct yield_tally &tally);

#endif
