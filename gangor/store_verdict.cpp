#include "gangor/store_verdict.h"

#include <cstdlib>
#include <cstring>

#include "production/record_fields.h"
#include "production/run_outcome.h"

namespace {

// etchor's status for a part that holds a number used before (etchor(1)): that number is
// another part's, and this run gave none.
const int DUPLICATE_STATUS = 27;

struct member_text {
  const char *key;
  std::string value;
  bool found = false;
};

void find_member(const struct record_member *member, void *context) {
  auto *wanted = static_cast<struct member_text *>(context);
  if (wanted->found || strcmp(member->key, wanted->key) != 0) return;
  wanted->value.assign(member->value, member->value_size);
  wanted->found = true;
}

// A member's value as written (an object with its braces, an array with its brackets).
bool member_of(const std::string &object, const char *key, std::string *value) {
  struct member_text wanted = {.key = key, .value = "", .found = false};
  record_members(object.c_str(), find_member, &wanted);
  *value = wanted.value;
  return wanted.found;
}

// ["0xb6e8","0xb603"] as the record writes a number's words.
bool words_of(const std::string &array, std::vector<uint16_t> *words) {
  words->clear();
  for (size_t at = array.find("\"0x"); at != std::string::npos; at = array.find("\"0x", at + 1)) {
    char *end = nullptr;
    unsigned long word = strtoul(array.c_str() + at + 3, &end, 16);
    if (end != array.c_str() + at + 7 || *end != '"' || word > 0xFFFF) return false;
    words->push_back(static_cast<uint16_t>(word));
  }
  return !words->empty();
}

std::string field_text(const std::string &record, const char *path) {
  std::vector<char> value(record.size() + 1);
  enum record_field_kind kind = record_field(record.c_str(), path, value.data(), value.size());
  return kind == FIELD_STRING || kind == FIELD_NUMBER ? std::string(value.data()) : "";
}

// The number's fate by the record's word for it; false when the record gives it none.
bool verdict_of(const std::string &state, const std::string &outcome, bool spend_failed,
                enum store_verdict *verdict) {
  bool programmed = outcome == run_outcome_name(OUTCOME_PROGRAMMED);
  if (state == "used") *verdict = programmed || !spend_failed ? VERDICT_USED : VERDICT_SPENT;
  else if (state == "spent") *verdict = VERDICT_SPENT;
  else if (state == "left for the next part") *verdict = VERDICT_RELEASED;
  else if (state == "taken") *verdict = VERDICT_KEPT;
  // A mark that failed: the part's outcome says where the number is.
  else if (state == "not marked")
    *verdict = programmed                                       ? VERDICT_USED
               : outcome == run_outcome_name(OUTCOME_UNTOUCHED) ? VERDICT_RELEASED
                                                                : VERDICT_KEPT;
  else return false;
  return true;
}

}  // namespace

struct store_finish store_finish_of(const std::string &record, const struct store_run &run, bool spend_failed,
                                    const serial_line_words &line_words) {
  struct store_finish finish;
  finish.run = run;
  finish.record_line = record;
  finish.verdict = VERDICT_RELEASED;
  std::string serial;
  if (!member_of(record, "serial", &serial) || serial.empty() || serial.front() != '{') return finish;
  if (atoi(field_text(record, "status").c_str()) == DUPLICATE_STATUS) return finish;
  if (!verdict_of(field_text(record, "serial.state"), field_text(record, "outcome"), spend_failed,
                  &finish.verdict))
    return finish;
  std::string words;
  finish.words.address = static_cast<uint16_t>(strtoul(field_text(record, "serial.address").c_str(), nullptr, 16));
  if (member_of(serial, "words", &words) && words_of(words, &finish.words.words)) {
    finish.has_number = true;
    return finish;
  }
  int line = atoi(field_text(record, "serial.line").c_str());
  finish.has_number = line > 0 && line_words && line_words(line, &finish.words);
  return finish;
}
