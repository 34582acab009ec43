// What a run's record says became of its serial number, as the store's finish of the run
// takes it: the number's words and whether it is used, free again, spent or kept taken for
// the part. Read from the record alone (the run's own, or the one gangor wrote in its place),
// so that a record an earlier gangor left behind is settled as the live one would have been.
#ifndef GANGOR_STORE_VERDICT_H
#define GANGOR_STORE_VERDICT_H

#include <functional>
#include <string>
#include <vector>

#include "production/store.h"

// The words of the serial-number file's line `line`, for a record that names its line but
// not its words (gangor's own); false when it cannot tell.
using serial_line_words = std::function<bool(int line, struct store_words *words)>;

// The finish of `run` with `record` (one JSON line): a number only where the record names
// one this run gave the part or found in it. A duplicate's number (a part that holds one
// used before) is another part's, and a run that never took one has none: the record alone,
// the run's reservation released. `spend_failed`: a number marked in the file with no run's
// word on whether its part verified counts as spent, not used.
struct store_finish store_finish_of(const std::string &record, const struct store_run &run, bool spend_failed,
                                    const serial_line_words &line_words);

#endif
