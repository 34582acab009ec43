#include "common/start_up.h"

#include <cstdio>

#include "common/command_words.h"
#include "common/help_request.h"
#include "console/stderr_note.h"
#include "link/port_lines.h"
#include "link/waits.h"
#include "port/port_registers.h"

namespace {

// An option the tool does not know, or one given wrongly, is a usage error like a missing word.
enum start_up_status take_options(int *argc, char *argv[], const struct tool_command_line *tool,
                                  struct given_options *given) {
  const char *offending = nullptr;
  enum option_fault fault = take_long_options(*argc, argv, tool->options, given, argc, &offending);
  if (fault == OPTIONS_TAKEN) return START_UP_DONE;
  report_option_fault(fault, offending, tool->usage_message);
  return START_UP_BAD_ARGUMENTS;
}

// The tool's own judgement of its options, once every word has been read: a usage error.
enum start_up_status check_options(const struct given_options *given, bool keyword_given,
                                   const struct tool_command_line *tool) {
  if (tool->options_accepted == nullptr || tool->options_accepted(given, keyword_given)) return START_UP_DONE;
  printf("%s", tool->usage_message);
  return START_UP_BAD_ARGUMENTS;
}

enum start_up_status check_word_count(int argc, const struct tool_command_line *tool) {
  if (argc == tool->words_without_keyword) return START_UP_DONE;
  if (argc == tool->words_without_keyword + 1 && tool->keyword != nullptr) return START_UP_DONE;
  printf("%s", tool->usage_message);
  return START_UP_BAD_ARGUMENTS;
}

enum start_up_status read_keyword(int argc, char *argv[], const struct tool_command_line *tool, bool *given) {
  *given = argc == tool->words_without_keyword + 1;
  if (!*given || keyword_matches(argv[argc - 1], tool->keyword)) return START_UP_DONE;
  *given = false;
  printf("%s", tool->keyword_message);
  return START_UP_BAD_KEYWORD;
}

// A number followed by anything is no number at all: the tool's usage, rather than a value
// read up to the junk (a port word "1x" would otherwise take LPT1).
enum start_up_status refuse_word(const struct tool_command_line *tool) {
  printf("%s", tool->usage_message);
  return START_UP_BAD_ARGUMENTS;
}

// A negative constant would make every wait vanish and the failure show only later; one
// beyond the link's 16 bits is refused alike rather than cut to its low bits.
enum start_up_status read_delay_constant(const char *word, const struct tool_command_line *tool,
                                         struct programmer_link *link) {
  int32_t value = 0;
  if (word != nullptr && !decimal_argument(word, &value)) return refuse_word(tool);
  link->delay_constant = 0;
  if (value >= 0 && value <= INT16_MAX) {
    link->delay_constant = static_cast<int16_t>(value);
    return START_UP_DONE;
  }
  printf("Error - delay must be a number from 0 to 32767\n");
  return START_UP_BAD_ARGUMENTS;
}

enum start_up_status read_port_number(const char *word, const struct tool_command_line *tool, int *lpt_number) {
  int32_t value = 0;
  if (!decimal_argument(word, &value)) return refuse_word(tool);
  *lpt_number = value >= 1 && value <= 3 ? static_cast<int>(value) : 0;
  if (*lpt_number != 0) return START_UP_DONE;
  printf("Error - LPT port must be a number from 1 to 3\n");
  return START_UP_BAD_ARGUMENTS;
}

// The refusals of the port, each in one place: printed here, and the record's message.
void port_not_found_text(char *buffer, size_t size, int lpt_number) {
  snprintf(buffer, size, "Er, Don't think you *have* a port %d", lpt_number);
}

void port_not_taken_text(char *buffer, size_t size, int lpt_number, const struct port_location *where) {
  snprintf(buffer, size, "Error - cannot use LPT%d ( %s )", lpt_number, where->text);
}

enum start_up_status report_port_not_found(int lpt_number) {
  char line[64];
  port_not_found_text(line, sizeof line, lpt_number);
  printf("%s\n", line);
  const char *hint = port_absent_hint();
  if (hint != nullptr) {
    note_on_stderr("%s\n", hint);
  }
  return START_UP_NO_PORT;
}

// What the run guard runs when the tool is stopped with the supply possibly on.
void power_down_and_idle(const struct programmer_link *link) {
  supply_off(link);
  set_lines_low();
}

// The same until the safe start has written the data register: its state is not known.
void power_down_as_found(const struct programmer_link *link) { (void)safe_start(link); }

// The way that finds the port says where it is ("base address 0x0378").
enum start_up_status take_port(int lpt_number, const struct tool_command_line *tool, struct programmer_link *link) {
  // Before the port is taken: from then on its supply counts as possibly on.
  port_set_supply(DATA_SUPPLY_LINES, power_down_as_found, link);
  struct port_location where {};
  char reason[256];
  enum port_acquire_result taken = port_acquire(lpt_number, &where, reason, sizeof reason);
  if (taken == PORT_NOT_FOUND) return report_port_not_found(lpt_number);
  if (taken != PORT_TAKEN) {
    char line[128];
    port_not_taken_text(line, sizeof line, lpt_number, &where);
    printf("%s: %s\n", line, reason);
    return START_UP_NO_PORT;
  }
  // What the port's waits need is known only now. The safe start is the start-up's, not the
  // tool's: it keeps them as the port needs whatever the tool asks, which holds from there on.
  enum port_waits need = port_wait_need();
  choose_waits(link, need, WAITS_AS_THE_PORT_NEEDS);
  bool supply_was_on = safe_start(link);
  choose_waits(link, need, tool->waits);
  port_set_supply(DATA_SUPPLY_LINES, power_down_and_idle, link);

  printf("Using LPT%d ( %s )\n", lpt_number, where.text);
  if (supply_was_on) {
    note_on_stderr("Warning - the programmer's supply was on when the port was taken; switched off\n");
  }
  return START_UP_DONE;
}

}  // namespace

const char *start_up_refusal_text(enum start_up_status status, char *buffer, size_t size) {
  switch (status) {
    case START_UP_BAD_ARGUMENTS: return "Error - the command line was refused";
    case START_UP_BAD_KEYWORD: return "Error - the keyword was refused";
    default: break;
  }
  int lpt = 0;
  struct port_location where {};
  if (!port_asked(&lpt, &where)) return "Error - the port could not be used";
  if (where.text[0] == '\0') port_not_found_text(buffer, size, lpt);
  else port_not_taken_text(buffer, size, lpt, &where);
  return buffer;
}

void print_banner(void) { printf("Program version " TOOLS_VERSION "\n"); }

enum start_up_status start_up(int argc, char *argv[], const struct tool_command_line *tool,
                              struct programmer_link *link, bool *keyword_given, struct given_options *options) {
  print_banner();
  *keyword_given = false;
  struct given_options unused;
  // Each step prints its own refusal; the order of the checks decides which one a command
  // line with several faults gets.
  struct given_options *given = options != nullptr ? options : &unused;
  enum start_up_status status = take_options(&argc, argv, tool, given);
  if (status == START_UP_DONE) status = check_word_count(argc, tool);
  if (status == START_UP_DONE) status = read_keyword(argc, argv, tool, keyword_given);
  if (status == START_UP_DONE)
    status = read_delay_constant(tool->delay_word < 0 ? nullptr : argv[tool->delay_word], tool, link);
  int lpt_number = 0;
  if (status == START_UP_DONE) status = read_port_number(argv[tool->lpt_word], tool, &lpt_number);
  if (status == START_UP_DONE) status = check_options(given, *keyword_given, tool);
  if (status == START_UP_DONE) status = take_port(lpt_number, tool, link);
  return status;
}
