// The start-up common to the tools: banner, command line, delay constant, port number, the
// port looked up, taken and made safe.
#ifndef COMMON_START_UP_H
#define COMMON_START_UP_H

#include <cstddef>

#include "common/long_options.h"
#include "link/programmer_link.h"

// What a tool's command line looks like; each tool defines its own.
struct tool_command_line {
  int words_without_keyword;  // word count, the tool's own name counted as word 1
  int lpt_word;               // index into argv of the lpt_number word
  int delay_word;             // index into argv of the delay word; -1: none, the constant is 0
  const char *keyword;        // upper case; nullptr: the command line takes none
  const char *usage_message;
  const char *keyword_message;  // nullptr where there is no keyword
  enum wait_request waits;    // how the tool's waits are kept (link/programmer_link.h)
  const struct long_option_table *options = nullptr;  // its long options, if any
  // Whether the options' values, and what they ask with or without the keyword, can be
  // taken: false with the reason on standard error, and the run is a usage error before the
  // port is taken. nullptr: nothing to check.
  bool (*options_accepted)(const struct given_options *given, bool keyword_given) = nullptr;
};

// Exit statuses of the start-up, shared by the tools (and with some of each tool's own).
enum start_up_status {
  START_UP_DONE = 0,
  START_UP_BAD_ARGUMENTS = 1,  // word count, delay, port number or a long option
  START_UP_BAD_KEYWORD = 2,
  START_UP_NO_PORT = 3,        // none in the table, or it cannot be used
};

// The first line of every run.
void print_banner(void);

// START_UP_DONE when the tool may go on: the port is taken, its supply off and its lines
// idle, `link` ready for the run (its waits kept as the port needs and the tool asks), and
// `keyword_given` tells whether the optional keyword was given. The tool's long options come
// out of argv first (argv then holds the positional words alone, in their places) into
// `options`, which may be nullptr when the tool takes none, and are checked by the tool's
// `options_accepted` once the positional words are. Otherwise the exit status, its message
// printed. `link` must live as long as the process: the run guard switches the
// supply off with it on every way out.
enum start_up_status start_up(int argc, char *argv[], const struct tool_command_line *tool,
                              struct programmer_link *link, bool *keyword_given,
                              struct given_options *options = nullptr);

// The refusal of a run the start-up stopped with `status`, in one line for the run's record:
// a fixed text, or the port's refusal (without its reason) written into `buffer`.
const char *start_up_refusal_text(enum start_up_status status, char *buffer, size_t size);

#endif
