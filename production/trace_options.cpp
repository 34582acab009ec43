#include "production/trace_options.h"

#include "console/stderr_note.h"
#include "production/trace_text.h"

namespace {

const char *const TRACE_OPTIONS[] = {"product", "lot", "operator"};

}  // namespace

bool trace_options_accepted(const struct given_options *given, const struct long_option_table *table) {
  for (const char *name : TRACE_OPTIONS) {
    const char *text = option_value(given, table, name);
    char why[128];
    if (text == nullptr || trace_text_acceptable(text, why, sizeof why)) continue;
    // Not echoed: it may be what a terminal would act on.
    note_on_stderr("--%s=TEXT refused: the text %s\n", name, why);
    return false;
  }
  return true;
}

void record_trace_texts(struct run_record *record, const char *product, const char *lot, const char *operator_name) {
  char why[128];
  auto taken = [&why](const char *text) {
    return text != nullptr && trace_text_acceptable(text, why, sizeof why) ? text : nullptr;
  };
  record->product = taken(product);
  record->lot = taken(lot);
  record->operator_name = taken(operator_name);
}

void record_trace(struct run_record *record, const struct given_options *given, const struct long_option_table *table) {
  record_trace_texts(record, option_value(given, table, "product"), option_value(given, table, "lot"),
                     option_value(given, table, "operator"));
}
