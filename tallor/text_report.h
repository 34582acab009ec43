// The yield report as a person reads it, on standard output: what was read, the outcomes of
// etchor's runs and their tables by lot, product, port and day, the serial numbers, the
// rejected parts. A serial number in two parts is said first and loudest.
#ifndef TALLOR_TEXT_REPORT_H
#define TALLOR_TEXT_REPORT_H

#include "tallor/tally.h"

void print_text_report(const struct yield_tally &tally, const struct record_filter &filter);

// "LPT2", "bench-3 LPT2", "(no port)": a port as both reports name it in text.
std::string port_name(const port_key &port);

// A serial number as the text report and the fault's line name it: 1002, or its words.
std::string serial_name(const serial_key &key);

// A place in a source: "runs.json:12".
std::string place_name(const record_place &place);

#endif
