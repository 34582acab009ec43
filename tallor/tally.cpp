/*
 * Reads sources line by line into one shared yield_tally, then derives the serial number summary
 * and the outcome columns from it. Each line passes the same steps in order: parsing, the note of
 * torn or foreign text, the check for a repeat, the filter, the counts. What was seen stays in the
 * tally between calls, so a run found in two sources counts once. The summaries read the finished
 * tally, so they belong after the last source.
 */
#include "tallor/tally.h"

#include <tuple>

#include "production/run_outcome.h"

namespace {

bool passes(const struct record_filter &filter, const struct yield_record &record) {
  // Both sides are optionals: a record without a lot differs from whatever lot is asked for, and
  // is left out.
  if (filter.lot && record.lot != filter.lot) return false;
  if (filter.product && record.product != filter.product) return false;
  // Both bounds are inclusive, and a record without a time fails either one. Text order is time
  // order because the times share one fixed-width form.
  if (!filter.since.empty() && (record.time.empty() || record.time < filter.since)) return false;
  if (!filter.until.empty() && (record.time.empty() || record.time > filter.until)) return false;
  return true;
}

void add(outcome_counts *counts, const std::string &outcome) {
  counts->runs++;
  counts->of[outcome]++;
}

void count(struct yield_tally *tally, const record_place &place, const struct yield_record &record) {
  tally->records++;
  tally->tools[record.tool]++;
  if (record.tool != "etchor") return;
  add(&tally->parts, record.outcome);
  if (record.outcome_derived) tally->outcomes_derived++;
  add(&tally->by_lot[record.lot], record.outcome);
  add(&tally->by_product[record.product], record.outcome);
  std::string day = record_day(record);
  // An absent day is a group of its own, and std::map puts it before the named ones.
  add(&tally->by_day[day.empty() ? std::nullopt : std::optional<std::string>(day)], record.outcome);
  port_key port = {record.station, record.lpt};
  add(&tally->by_port[port], record.outcome);
  if (serial_number_used(record)) {
    // The number is what two parts must not share, whatever words each file spelt it in.
    const record_serial &serial = *record.serial;
    // The words stay out of a key that has a number, so two spellings of 1002 meet in one entry.
    serial_key key = {serial.number, serial.number ? "" : serial.words};
    tally->serial_uses[key].push_back({place, record.time, port});
  }
  if (record.outcome == run_outcome_name(OUTCOME_REJECTED)) tally->rejected.push_back({place, record});
}

}  // namespace

bool serial_key::operator<(const serial_key &other) const {
  // Numbers first, by value; then the words of those that spell none.
  return std::make_tuple(!number, number.value_or(0), words) <
         std::make_tuple(!other.number, other.number.value_or(0), other.words);
}

bool tally_source(record_source *source, const struct record_filter &filter, struct yield_tally *tally,
                  std::string *why) {
  source_summary summary;
  summary.name = source->name();
  std::string line, identity;
  bool cut = false;
  for (;;) {
    enum source_read got = source->next_line(&line, &cut, why);
    if (got == SOURCE_FAILED) return false;
    if (got == SOURCE_ENDED) break;
    // Counted before blank lines are passed over, so the place matches the line's position in the
    // source, from 1.
    record_place place = {summary.name, ++summary.lines};
    struct yield_record record;
    enum line_reading reading = cut ? LINE_NOT_RECORD : read_yield_record(line, &record, &identity);
    if (reading == LINE_BLANK) continue;
    if (reading == LINE_NOT_RECORD || reading == LINE_RECORD_AFTER_TORN) {
      summary.skipped++;
      tally->skipped.push_back(place);
    }
    if (reading == LINE_NOT_RECORD) continue;
    if (reading == LINE_RECORD_AFTER_TORN) tally->recovered.push_back(place);
    summary.records++;
    // Marked as seen before the filter is asked: a second copy of a record the filter drops counts
    // as repeated, not as filtered out twice.
    if (!tally->seen.insert(identity).second) {
      tally->repeated++;
      continue;
    }
    if (!passes(filter, record)) {
      tally->filtered_out++;
      continue;
    }
    count(tally, place, record);
  }
  tally->sources.push_back(summary);
  return true;
}

struct serial_summary summarize_serial_numbers(const struct yield_tally &tally) {
  struct serial_summary summary;
  for (const auto &[key, uses] : tally.serial_uses) {
    if (uses.size() > 1) summary.used_twice.emplace_back(key, uses);
    if (!key.number) {
      summary.without_number++;
      continue;
    }
    // Keys come in ascending order, so back() is the number before this one. After 1002, 1005
    // exceeds 1003 and the gap is 1003 to 1004; after 1002, 1003 leaves none.
    if (!summary.numbers.empty() && *key.number > summary.numbers.back() + 1)
      summary.unused.emplace_back(summary.numbers.back() + 1, *key.number - 1);
    summary.numbers.push_back(*key.number);
  }
  return summary;
}

std::vector<std::string> outcome_columns(const struct yield_tally &tally) {
  std::vector<std::string> columns;
  for (int k = OUTCOME_PROGRAMMED; k <= OUTCOME_UNKNOWN; k++)
    columns.push_back(run_outcome_name(static_cast<enum run_outcome>(k)));
  for (const auto &[outcome, runs] : tally.parts.of) {
    enum run_outcome known;
    if (!run_outcome_named(outcome.c_str(), &known)) columns.push_back(outcome);
  }
  return columns;
}
