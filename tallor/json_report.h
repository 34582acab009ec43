// The yield report as one JSON document on standard output, for scripts: the same counts as
// the text report, every list in full (tallor(1) describes each member).
#ifndef TALLOR_JSON_REPORT_H
#define TALLOR_JSON_REPORT_H

#include "tallor/tally.h"

void print_json_report(const struct yield_tally &tally, const struct record_filter &filter);

#endif
