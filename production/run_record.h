// The record of a run: one JSON object on one line, appended to a file the user names
// (--record=FILE, or the environment variable PIC17_RECORD), for production logs. The file
// is opened before the supply may go on, with the caller's rights, and written once at the
// end of the run (one write, then fsync), on every way out: after main's last line, and when
// the run guard ends the run by a signal or a failed port access, with the supply off.
#ifndef PRODUCTION_RUN_RECORD_H
#define PRODUCTION_RUN_RECORD_H

#include <csignal>
#include <cstdint>

#include "production/run_outcome.h"
#include "production/trace_text.h"

struct serial_number;

#define RECORD_ENVIRONMENT "PIC17_RECORD"
// The row of --record=FILE in a tool's table of long options (common/long_options.h), and the
// table of a tool that takes no other than the record's: --record and what it says the run was
// for (--product, --lot, --operator: production/trace_options.h), whose values
// record_options_accepted checks (a tool_command_line's options_accepted).
#define RECORD_LONG_OPTION \
  {.name = "record", .value_name = "FILE", .help = "append a record of the run to FILE, one JSON line"}
struct long_option_table;
struct given_options;
extern const struct long_option_table record_option_table;
bool record_options_accepted(const struct given_options *given, bool keyword_given);
// The message of a run whose record file could not be used.
#define RECORD_REFUSED_MESSAGE "Error - cannot use the record file"
// Room for the longest file names, escaped, and a serial number's words.
#define RECORD_LINE_SIZE 32768

// What the run found, filled in as it goes; read when the record is written.
struct run_record {
  int fd;                   // the record file, or -1
  int copy_fd;              // --record-fd: a front-end's descriptor the line goes to first, or -1
  const char *path;         // as named
  const char *tool;         // "etchor"
  const char *subcommand;   // probor's, else nullptr
  int64_t started_ms;       // the wall clock at the start, in ms since 1970 (UTC)
  int64_t started_ns;       // the monotonic clock then
  const char *product;      // --product, --lot, --operator, or nullptr each
  const char *lot;
  const char *operator_name;
  char station[STATION_ROOM];  // the host name, or "" when there is none
  bool device_read;
  uint16_t device_id;
  const char *file_name;    // the tool's file, or nullptr
  bool file_summed;
  uint16_t file_checksum;
  // What the device reads once programmed (etchor), when it differs from the file's: a
  // serial number added, the configuration word left erased.
  bool programmed_summed;
  uint16_t programmed_checksum;
  bool device_summed;       // the whole program memory was read, not protected
  uint16_t device_checksum;
  const struct serial_number *serial;  // nullptr: none
  volatile sig_atomic_t written;       // once: the way out by a signal may come after main's
  char message[800];                   // a message made for the record
  char line[RECORD_LINE_SIZE];
};

// The start of the run: its time and the station. Nothing is opened.
void record_begin(struct run_record *record, const char *tool);

// The record file named: `option` when given, else the environment variable's value when set
// and not empty; nullptr for none.
const char *record_file_named(const char *option);

// Opens the record file for appending: `option` when given (an empty one is refused), else the
// environment variable's value when set and not empty; neither: nothing to open, true. Gives up set-ID rights
// first (a no-op once the port was taken). False, with "Error - cannot use the record file
// FILE: why" on standard error, when it cannot be used: not a regular file, a link the kernel
// would not follow in a sticky directory, another user's file there, no permission. Once
// open, the run guard writes the record on the ways out it takes (record_last_report).
bool record_open(struct run_record *record, const char *option);

// --record-fd=N (`option`, nullptr when not given): the same line is also written to N, an open
// descriptor a front-end handed over, before the record file; when the record file then does
// not take it, a second line {"record_file_errno":E} follows there. False, with the refusal on
// standard error, when N is no descriptor open for writing.
bool record_copy_open(struct run_record *record, const char *option);

// The device's identification word, once read.
void record_device(struct run_record *record, uint16_t id);

// Appends the record with the exit status, what became of the part and the message that
// ended the run (once; later calls do nothing). True when written or none is asked for; false
// when the write failed, said on standard error with the record's line after it, whole, for
// the operator's log.
bool record_write(struct run_record *record, int status, enum run_outcome outcome, const char *message);

// The end of a run: record_write, and the exit status to use: `status`, or the record file's
// status (common/shared_statuses.h) when the write failed on a run that had none.
int record_write_ending(struct run_record *record, int status, enum run_outcome outcome, const char *message);

// The record of a run the run guard ends: a signal (`signal_number`, and `message` nullptr:
// "ended by SIGTERM") or a failed port access (0, and its line). Async-signal-safe, as
// record_write otherwise.
void record_guard_report(struct run_record *record, int status, int signal_number, const char *message,
                         enum run_outcome outcome);

// For run_guard_set_last_report, with the record as its context, in a tool that never pulses
// a part: record_guard_report with the part untouched, or a link fault after a failed port
// access.
void record_last_report(void *record, int status, int signal_number, const char *message);

#endif
