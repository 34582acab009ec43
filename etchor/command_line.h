// etchor's command line: [OPTION]... filename lpt_number delay [CONFIG]. CONFIG programs the
// configuration locations as well; the long options are in one table, read into
// struct etchor_options.
#ifndef ETCHOR_COMMAND_LINE_H
#define ETCHOR_COMMAND_LINE_H

#include <cstdint>

#include "common/help_request.h"
#include "common/long_options.h"
#include "common/start_up.h"

extern const struct tool_help etchor_help;
extern const struct tool_command_line etchor_command_line;

// What the long options asked for, by name.
struct etchor_options {
  const char *protect;       // --protect=WORD: the text of WORD, or nullptr
  uint16_t protect_word;     // WORD read, when the start-up accepted it
  bool force;                // --force
  const char *record;        // --record=FILE, or nullptr (PIC17_RECORD may still name one)
  const char *serial;        // --serial=FILE, or nullptr
  bool serial_spend_failed;  // --serial-spend-failed
  const char *record_fd;     // --record-fd=N: the text of N, or nullptr
  const char *parent_fd;     // --parent-fd=N: the text of N, or nullptr
  const struct device_type *part;  // --part=NAME's type, or nullptr: any
  const char *product;       // --product, --lot, --operator: for the record, or nullptr
  const char *lot;
  const char *operator_name;
  const char *progress_fd;   // --progress-fd=N: the text of N, or nullptr
};

// The options the start-up took out of the command line.
struct etchor_options read_etchor_options(const struct given_options *given);

#endif
