/*
 * Turns one line of text into a yield_record and the text that identifies the run. The line is
 * tried whole first; only if that fails is it searched for a record glued behind a torn one.
 * Reading goes from an object's members, kept as pointers into text the caller holds, to typed
 * values, and nested objects are read the same way. A member that is missing or of the wrong kind
 * leaves its field empty; only a missing tool name makes an object no record.
 */
#include "tallor/yield_record.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "production/record_fields.h"
#include "production/run_outcome.h"

namespace {

// The value is pointed to, not copied, so the text behind it must outlive this.
struct member_text {
  enum record_field_kind kind;
  const char *value;
  size_t size;
};

// An object's members by key; the first of a key given twice counts, as record_field reads it.
using members = std::map<std::string, member_text>;

void collect(const struct record_member *member, void *context) {
  static_cast<members *>(context)->emplace(member->key, member_text{member->kind, member->value, member->value_size});
}

members members_of(const char *object) {
  members all;
  record_members(object, collect, &all);
  return all;
}

// A member of another kind counts as missing: a "status" given as a string is not read as a
// number.
const member_text *member(const members &all, const char *key, enum record_field_kind kind) {
  auto found = all.find(key);
  return found != all.end() && found->second.kind == kind ? &found->second : nullptr;
}

std::string value_text(const member_text &m) {
  // Undoing escapes never lengthens a string.
  std::vector<char> value(m.size + 1);
  // The key is left empty because only the value is to be decoded here.
  struct record_member as_found = {.key = "", .kind = m.kind, .value = m.value, .value_size = m.size};
  record_member_value(&as_found, value.data(), value.size());
  return value.data();
}

std::optional<std::string> string_member(const members &all, const char *key) {
  const member_text *m = member(all, key, FIELD_STRING);
  if (m == nullptr) return std::nullopt;
  return value_text(*m);
}

// A whole number of the records' own form: digits alone.
std::optional<uint64_t> whole_number(const members &all, const char *key) {
  const member_text *m = member(all, key, FIELD_NUMBER);
  if (m == nullptr) return std::nullopt;
  std::string digits = value_text(*m);
  // Rejects "-5", "1.5" and "1e3". The test for empty is needed because the search finds nothing
  // wrong in an empty string.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // strtoull sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number. 18446744073709551616, one past the largest, gives none.
  errno = 0;
  unsigned long long value = strtoull(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

// Gives an empty map when there is no such object, so callers can look members up in the result
// without a check.
members object_member(const members &all, const char *key) {
  const member_text *m = member(all, key, FIELD_OTHER);
  if (m == nullptr || m->value[0] != '{') return {};
  return members_of(m->value);
}

bool is_time(const std::string &t) {
  static const char form[] = "dddd-dd-ddTdd:dd:dd.dddZ";
  // The form's size includes its NUL; without it a time has 24 characters. Only the shape is
  // checked, not whether the month or hour exists.
  if (t.size() != sizeof form - 1) return false;
  for (size_t k = 0; k < t.size(); k++)
    if (form[k] == 'd' ? t[k] < '0' || t[k] > '9' : t[k] != form[k]) return false;
  return true;
}

void read_serial(const members &top, struct yield_record *record) {
  members serial = object_member(top, "serial");
  // An empty object is treated like a missing one: the record has no serial.
  if (serial.empty()) return;
  record_serial s;
  s.state = string_member(serial, "state").value_or("");
  s.number = whole_number(serial, "number");
  const member_text *words = member(serial, "words", FIELD_OTHER);
  if (words != nullptr) s.words.assign(words->value, words->size);
  record->serial = s;
}

// Uses the record's tool, status, message and serial, so it must run after they are filled in.
void read_outcome(const members &top, bool identified, struct yield_record *record) {
  std::optional<std::string> outcome = string_member(top, "outcome");
  if (outcome) {
    record->outcome = *outcome;
    return;
  }
  record->outcome_derived = true;
  enum run_outcome derived = OUTCOME_UNKNOWN;
  if (record->status)
    derived = outcome_from_status(record->tool.c_str(), static_cast<int>(*record->status), identified,
                                  record->message.c_str());
  // Only a part that verified gets that state; its record's status is the failed mark's.
  if (record->tool == "etchor" && record->serial && record->serial->state == "not marked") derived = OUTCOME_PROGRAMMED;
  record->outcome = run_outcome_name(derived);
}

// Whether `text` is a record, read into `record`.
bool read_record(const char *text, struct yield_record *record) {
  if (!record_is_object(text)) return false;
  members top = members_of(text);
  std::optional<std::string> tool = string_member(top, "tool");
  if (!tool) return false;
  *record = {};
  record->tool = *tool;
  std::string time = string_member(top, "time").value_or("");
  if (is_time(time)) record->time = time;
  std::optional<uint64_t> status = whole_number(top, "status");
  // A number above 255 is dropped, leaving the record without a status; its outcome is then
  // derived without one.
  if (status && *status <= 255) record->status = static_cast<long>(*status);
  record->message = string_member(top, "message").value_or("");
  members port = object_member(top, "port");
  std::optional<uint64_t> lpt = whole_number(port, "lpt");
  if (lpt && *lpt <= 255) record->lpt = static_cast<unsigned>(*lpt);
  record->station = string_member(top, "station");
  record->lot = string_member(top, "lot");
  record->operator_name = string_member(top, "operator");
  // The product is the job's, or else the file's: what older records have.
  record->product = string_member(top, "product");
  if (!record->product) record->product = string_member(object_member(top, "file"), "name");
  members device = object_member(top, "device");
  record->device = string_member(device, "type");
  if (!record->device) record->device = string_member(device, "id");
  // These two come last, in this order: a derived outcome depends on the serial's state.
  read_serial(top, record);
  read_outcome(top, !device.empty(), record);
  return true;
}

// The text is cut at both ends so that the same record has one identity, whether or not its line
// ended in a carriage return.
std::string trimmed(const std::string &text, size_t from) {
  const char *space = " \t\r\n";
  size_t first = text.find_first_not_of(space, from);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

enum line_reading read_yield_record(const std::string &line, struct yield_record *record, std::string *identity) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return LINE_BLANK;
  // A NUL would end the text early: such a line is no record.
  if (strlen(line.c_str()) != line.size()) return LINE_NOT_RECORD;
  if (read_record(line.c_str(), record)) {
    *identity = trimmed(line, 0);
    return LINE_RECORD;
  }
  // Every record starts so.
  for (size_t at = line.find("{\"time\":", 1); at != std::string::npos; at = line.find("{\"time\":", at + 1)) {
    // The search starts at 1, position 0 having just failed. In {"time":"2026{"time":... the
    // second start is at 13. The identity runs from there, so it equals that of the same record on
    // a line of its own.
    if (read_record(line.c_str() + at, record)) {
      *identity = trimmed(line, at);
      return LINE_RECORD_AFTER_TORN;
    }
  }
  return LINE_NOT_RECORD;
}

// An empty time gives an empty day: substr accepts position 0 of an empty string.
std::string record_day(const struct yield_record &record) { return record.time.substr(0, 10); }

// The outcome must be filled in already; a derived one counts as well.
bool serial_number_used(const struct yield_record &record) {
  return record.serial && (record.serial->state == "used" || record.serial->state == "not marked") &&
         record.outcome == run_outcome_name(OUTCOME_PROGRAMMED);
}
