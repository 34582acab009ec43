// numeror's command line: filename start count address words [RAW]. It writes a
// serial-number file of `count` records, one per part, numbers from `start` up, each at word
// address `address` in `words` words: retlw words (0xB6kk, a byte of the number in each,
// least significant first), or with RAW 16 bits of the number in each word.
#ifndef NUMEROR_COMMAND_LINE_H
#define NUMEROR_COMMAND_LINE_H

#include "common/help_request.h"
#include "production/number_series.h"

// The series is the store's too (storor generate): one reading of its words for both.
struct numeror_request : number_series {
  const char *file_name;
  const char *release;  // --release=NUMBERS: give taken numbers of the file back, or nullptr
};

extern const struct tool_help numeror_help;

// True with `request` filled (the long options taken out of argv); else false with the
// refusal printed ("Error - ...").
bool read_numeror_command_line(int argc, char *argv[], struct numeror_request *request);

#endif
