// --product, --lot and --operator: what the run's record says the part was run for, beside
// the station it names itself. Their rows for a tool's table of long options, their values
// checked before the port is taken, and handed to the record.
#ifndef PRODUCTION_TRACE_OPTIONS_H
#define PRODUCTION_TRACE_OPTIONS_H

#include "common/long_options.h"
#include "production/run_record.h"

#define TRACE_LONG_OPTIONS                                                                            \
  {.name = "product", .value_name = "TEXT", .help = "the product the part is for, in the run's record"}, \
      {.name = "lot", .value_name = "TEXT", .help = "the lot the part belongs to, in the run's record"},  \
      {.name = "operator", .value_name = "TEXT", .help = "who runs the station, in the run's record"}

// Whether each of those options `table` has and `given` holds is a text a record takes
// (production/trace_text.h); else false, "--lot=TEXT refused: the text why" said on standard error.
bool trace_options_accepted(const struct given_options *given, const struct long_option_table *table);

// Their values into the record: as given, each one a record takes; nullptr for one not given
// or refused (a run the start-up refused still has its record).
void record_trace(struct run_record *record, const struct given_options *given, const struct long_option_table *table);
void record_trace_texts(struct run_record *record, const char *product, const char *lot, const char *operator_name);

#endif
