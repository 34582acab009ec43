// The start-up common to the three tools: banner, erased image, command line, port.
#ifndef LINK_START_UP_H
#define LINK_START_UP_H

#include <cstdint>

// What a tool's command line looks like; each tool defines its own.
struct tool_command_line {
  int words_without_keyword;  // word count, the tool's own name counted as word 1
  int lpt_word;               // index into argv of the lpt_number word
  int delay_word;             // index into argv of the delay word
  const char *keyword;        // upper case
  int16_t *keyword_flag;      // set to 1 when the keyword is given
  const char *usage_message;
  const char *keyword_message;
};

// Exit statuses of the start-up, shared by the three tools (and with some of each tool's own).
enum {
  START_UP_BAD_ARGUMENTS = 1,  // word count, delay or port number
  START_UP_BAD_KEYWORD = 2,
  START_UP_NO_PORT = 3,        // none in the table, or it cannot be used
};

// 0 when the tool may go on, else the exit status; the message has been printed.
int start_up(int argc, char *argv[], const struct tool_command_line *tool);

// A command-line number: white space, one sign, decimal digits; only the low 16 bits count.
int16_t decimal_argument(const char *word);

#endif
