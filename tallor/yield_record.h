// A line of a record file read as the yield report needs it: which tool, when, the part's
// outcome, where (station, port), what (lot, product, device) and its serial number. Records
// of every version are read: every member is optional, and a record without an "outcome"
// gets one from its status and message.
#ifndef TALLOR_YIELD_RECORD_H
#define TALLOR_YIELD_RECORD_H

#include <cstdint>
#include <optional>
#include <string>

struct record_serial {
  std::string state;              // "used", "left for the next part", ...
  std::optional<uint64_t> number;  // none when its words spell no number
  std::string words;              // the words as the record writes them: ["0xb6e8","0xb603"]
};

struct yield_record {
  std::string tool;
  std::string time;               // "2026-12-26T09:15:02.123Z", or "" when it has none of that form
  std::string outcome;            // run_outcome_name's, or a later version's own
  bool outcome_derived = false;   // the record has none: taken from its status and message
  std::optional<long> status;
  std::string message;
  std::optional<std::string> station;
  std::optional<unsigned> lpt;
  std::optional<std::string> lot, product, operator_name;
  std::optional<std::string> device;  // its type, or its identification word when of no known type
  std::optional<record_serial> serial;
};

enum line_reading {
  LINE_BLANK,              // white space only
  LINE_RECORD,
  LINE_RECORD_AFTER_TORN,  // a torn line's start, then a whole record (an older writer glued
                           // the next line onto a torn one): the record is read, the start is not
  LINE_NOT_RECORD,         // torn, junk, or a JSON object that names no tool
};

// `line` without its line end. For a record, `identity` is its text: the same run read twice
// has the same one.
enum line_reading read_yield_record(const std::string &line, struct yield_record *record, std::string *identity);

// "2026-12-26": the day of a record's time, UTC; "" for a record without one.
std::string record_day(const struct yield_record &record);

// The part's serial number went into it: the part verified with its words ("used", or "not
// marked" when only the mark failed). A part refused because it holds a number already used
// names that number as "used" too, but is not programmed: it is not a use.
bool serial_number_used(const struct yield_record &record);

#endif
