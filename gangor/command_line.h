// gangor's command line: [OPTION]... filename lpt_numbers delay [CONFIG], or --job=FILE and
// no word, the job file saying all of it (gangor/job_file.h). It programs the file on every
// port of the list (1,2,3) at once, one etchor run per port.
#ifndef GANGOR_COMMAND_LINE_H
#define GANGOR_COMMAND_LINE_H

#include "common/help_request.h"
#include "common/long_options.h"

#define GANGOR_MAX_PORTS 3
// The longest --protect WORD handed on.
#define GANGOR_PROTECT_MAX 32

struct gangor_request {
  const char *file_name;
  int ports[GANGOR_MAX_PORTS];  // LPT numbers, in port order whatever the order given
  int port_count;
  const char *delay;
  bool config;
  const char *record;  // --record, or PIC17_RECORD, or nullptr
  const char *serial;  // --serial, or nullptr
  bool spend_failed;
  const char *etchor;  // --etchor, or nullptr: the one beside gangor
  const char *protect;  // --protect's WORD, or nullptr
  bool force;           // --force
  const char *log;      // --log, or nullptr: beside the record file, if there is one
  const char *part;     // --part's type, by its name, or nullptr
  const char *product;  // --product, --lot, --operator, or nullptr: for every record
  const char *lot;
  const char *operator_name;
  const char *job;      // --job, or nullptr: the rest of the request comes from it
  bool check;           // --check: the job checked and said, nothing run
  bool verbose;         // --verbose: each run's output on a screen as well
  const char *store;    // --store's URL, or nullptr
  int serial_address;   // a job's: where the store's numbers must lie, in how many words
  int serial_words;     // (0: anywhere)
};

extern const struct tool_help gangor_help;

// True with `request` filled (argv keeps the positional words), but for what a --job's file
// gives; else false with the refusal printed.
bool read_gangor_command_line(int argc, char *argv[], struct gangor_request *request);

#endif
