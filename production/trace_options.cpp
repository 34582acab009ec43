/*
 * Takes the three trace values from the parsed options and either checks them or hands them to the
 * run's record, where a refused text becomes nullptr.
 */
#include "production/trace_options.h"

#include "console/stderr_note.h"
#include "production/trace_text.h"

namespace {

struct trace_texts trace_of(const struct given_options *given, const struct long_option_table *table) {
  return {.product = option_value(given, table, "product"),
          .lot = option_value(given, table, "lot"),
          .operator_name = option_value(given, table, "operator")};
}

}  // namespace

bool trace_options_accepted(const struct given_options *given, const struct long_option_table *table) {
  const struct trace_texts texts = trace_of(given, table);
  return trace_texts_accepted(&texts);
}

void record_trace_texts(struct run_record *record, const char *product, const char *lot, const char *operator_name) {
  char why[128];
  // The null test comes first because trace_text_acceptable reads the first byte at once. The
  // reason left in `why` is dropped, and one refused text does not keep the other two out.
  auto taken = [&why](const char *text) {
    return text != nullptr && trace_text_acceptable(text, why, sizeof why) ? text : nullptr;
  };
  record->product = taken(product);
  record->lot = taken(lot);
  record->operator_name = taken(operator_name);
}

void record_trace(struct run_record *record, const struct given_options *given, const struct long_option_table *table) {
  const struct trace_texts texts = trace_of(given, table);
  record_trace_texts(record, texts.product, texts.lot, texts.operator_name);
}
